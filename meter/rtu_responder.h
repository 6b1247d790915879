#pragma once
// The virtual meter's protocol side, free of any I/O: splits a received byte
// stream into RTU requests and answers function 3 and function 16 from the
// register image, applying the fault plan.

#include "fault_plan.h"
#include "link/frame.h"
#include "meter_image.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace dpm::meter {

using dpm::link::Bytes;

// Collects bytes until they hold a request with a valid CRC; bytes that cannot
// start one are dropped one at a time.
class RtuFramer {
public:
    void append(dpm::link::ByteView bytes) { buf_.insert(buf_.end(), bytes.begin(), bytes.end()); }
    std::optional<Bytes> take_frame();
    bool empty() const { return buf_.empty(); }
    void clear() { buf_.clear(); }

private:
    Bytes buf_;
};

struct Answer {
    std::optional<Bytes> reply; // nothing for a silent fault or another address
    int delay_ms = 0;
};

// The most registers one read is answered with: 2 x 32,765 + 5 bytes fill
// the 64 KiB a channel queues for a client.
constexpr long kMaxReadRegisters = 32765;

class RtuResponder {
public:
    RtuResponder(MeterImage& image, FaultPlan& faults, std::uint8_t address,
                 std::function<double()> clock); // seconds since start; empty: values stand still
    Answer answer(const Bytes& request);
    std::uint8_t address() const { return address_; }

private:
    Bytes respond(const Bytes& request);

    MeterImage& image_;
    FaultPlan& faults_;
    std::uint8_t address_;
    std::function<double()> clock_;
    std::mt19937 garbage_rng_{7};
};

} // namespace dpm::meter
