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

// The length of the request `bytes` begin with, read from its function code
// (function 16 carries its byte count); none until enough bytes tell.
std::optional<std::size_t> request_length(dpm::link::ByteView bytes);
// Whether `bytes` begin with a whole request whose CRC is right.
bool starts_with_request(dpm::link::ByteView bytes);

// Collects bytes until they hold a request with a valid CRC; bytes that cannot
// start one are dropped one at a time. Frames by content, as a TCP gateway's
// stream must be read: it has no silences.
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
    int delay_ms = 0;           // for a Delay or Late fault
    FaultKind fault = FaultKind::None;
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
