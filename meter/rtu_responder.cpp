/*
 * Cuts RTU requests out of a received byte stream and builds the virtual meter's replies to them.
 * The framer tries each buffer position as the start of a request and takes the first one whose
 * CRC matches. The responder then draws one entry from the fault plan for each request it accepts,
 * which may withhold, replace, spoil or delay the reply built from the register image. respond
 * reads fixed offsets without checking them, so it relies on the length check in answer.
 */
#include "rtu_responder.h"

namespace dpm::meter {

using namespace dpm::link;

std::optional<std::size_t> request_length(ByteView bytes) {
    if (bytes.size() < 2) return std::nullopt;
    if (bytes[1] != kFnWriteMultiple) return 8; // function 3 and anything unknown
    if (bytes.size() < 7) return std::nullopt;
    // Seven header bytes and two of CRC surround the data: a byte count of 4 makes a request of 13
    // bytes.
    return 9 + std::size_t{bytes[6]};
}

bool starts_with_request(ByteView bytes) {
    const auto need = request_length(bytes);
    return need && bytes.size() >= *need && crc_ok(bytes.first(*need));
}

std::optional<Bytes> RtuFramer::take_frame() {
    // Junk is skipped by moving a position and dropped once at the end, so a
    // megabyte of it costs linear time, not a shift of the buffer per byte.
    std::size_t at = 0;
    std::optional<Bytes> frame;
    while (buf_.size() - at >= 2) {
        const auto length = request_length(ByteView(buf_).subspan(at));
        if (!length) break;
        const std::size_t need = *length;
        // An incomplete candidate stops the scan and stays buffered for the next append; the
        // longest possible one, with a byte count of 255, is 264 bytes.
        if (buf_.size() - at < need) break;
        if (crc_ok(ByteView(buf_).subspan(at, need))) {
            frame = Bytes(buf_.begin() + static_cast<long>(at),
                          buf_.begin() + static_cast<long>(at + need));
            at += need;
            break;
        }
        ++at;
    }
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(at));
    return frame;
}

RtuResponder::RtuResponder(MeterImage& image, FaultPlan& faults, std::uint8_t address,
                           std::function<double()> clock)
    : image_(image), faults_(faults), address_(address), clock_(std::move(clock)) {}

namespace {
Bytes exception_reply(std::uint8_t address, std::uint8_t fn, std::uint8_t code) {
    Bytes r{address, static_cast<std::uint8_t>(fn | 0x80), code};
    append_crc(r);
    return r;
}
long word16(const Bytes& b, std::size_t at) {
    return (long{b[at]} << 8) | b[at + 1];
}
} // namespace

Bytes RtuResponder::respond(const Bytes& req) {
    const std::uint8_t fn = req[1];
    const long start = word16(req, 2);
    const long count = word16(req, 4);
    if (fn == kFnReadHolding) {
        // A frozen meter (no clock) keeps its values, including any a test set.
        if (clock_) image_.refresh(clock_());
        // A reply must fit one frame we can send (its byte count and our send cap).
        if (count > kMaxReadRegisters) return exception_reply(address_, fn, 3);
        const auto words = image_.read(start, count);
        if (!words) return exception_reply(address_, fn, 2);
        // The byte count has only eight bits, so a long read wraps it: 200 registers are 400
        // bytes, sent as 144.
        Bytes r{address_, fn, static_cast<std::uint8_t>((2 * count) & 0xFF)};
        r.reserve(static_cast<std::size_t>(read_reply_length(count)));
        for (auto w : *words) {
            r.push_back(static_cast<std::uint8_t>(w >> 8));
            r.push_back(static_cast<std::uint8_t>(w & 0xFF));
        }
        append_crc(r);
        return r;
    }
    if (fn == kFnWriteMultiple) {
        if (req[6] != 2 * count) return exception_reply(address_, fn, 3);
        std::vector<std::uint16_t> words;
        for (long k = 0; k < count; ++k)
            words.push_back(
                static_cast<std::uint16_t>(word16(req, 7 + 2 * static_cast<std::size_t>(k))));
        if (!image_.write(start, words)) return exception_reply(address_, fn, 2);
        // A write is confirmed by the request's first six bytes, through the register count, under
        // a new CRC.
        Bytes r(req.begin(), req.begin() + 6);
        append_crc(r);
        return r;
    }
    return exception_reply(address_, fn, 1);
}

Answer RtuResponder::answer(const Bytes& request) {
    // Checked before the plan is asked, so a request for another address uses up none of its
    // faults.
    if (request.size() < 8 || request[0] != address_) return {};
    const Fault fault = faults_.next();
    if (fault.kind == FaultKind::Silent) return {std::nullopt, 0, fault.kind};
    if (fault.kind == FaultKind::Exception)
        return {exception_reply(address_, request[1], 4), 0, fault.kind};
    if (fault.kind == FaultKind::Garbage) {
        Bytes junk(16);
        for (auto& b : junk)
            b = static_cast<std::uint8_t>(garbage_rng_());
        return {junk, 0, fault.kind};
    }
    // From here on a write has changed the image even if its reply is spoiled below; the faults
    // handled above leave the image untouched.
    Bytes reply = respond(request);
    switch (fault.kind) {
    case FaultKind::BadCrc:
        reply.back() ^= 0xFF;
        break;
    case FaultKind::Short:
        reply.resize(reply.size() / 2);
        break;
    default:
        break;
    }
    const bool waits = fault.kind == FaultKind::Delay || fault.kind == FaultKind::Late;
    return {reply, waits ? fault.delay_ms : 0, fault.kind};
}

} // namespace dpm::meter
