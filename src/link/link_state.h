#pragma once
// The transaction state that exists once for the whole program: request and
// reply buffers, the completion flag, the TCP reply length and the link
// settings. Every window's engine shares it, which is why only one
// transaction may be in flight at a time.

#include "link/frame.h"

#include <array>
#include <cstdint>

namespace dpm::link {

// Values of rx_flag.
enum RxFlag : int {
    kWaiting = 0,
    kValidReply = 1,
    kBadReply = 2, // CRC mismatch, parity error, or too few bytes at the time-out
    kNoReply = 3,
};

struct LinkState {
    Bytes tx_buf;
    Bytes rx_buf;
    Word4 put_buf{};
    int rx_flag = kWaiting;
    std::int32_t tcp_len = 0;
    // 0 device address, 1 serial port number (COMn), 2 baud rate, 3..5 spare.
    std::array<std::int32_t, 6> para{1, 1, 9600, 0, 0, 0};
    // The main window's link choice: false = "串口", true = "网口".
    bool use_tcp = false;
    // Set while an engine waits for a reply; a second transaction is refused.
    bool in_flight = false;
};

} // namespace dpm::link
