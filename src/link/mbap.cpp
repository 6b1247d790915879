/*
 * Converts between RTU and Modbus TCP framing and finds the answer to a request among received
 * bytes. A frame built by mbap_request is answered by one that MbapMatcher::scan locates, and
 * rtu_from_mbap turns that frame back into RTU form. The matcher keeps nothing between scans, so
 * each call needs the buffer from its first byte. The two looks_like functions test for an answer
 * in the framing that was not asked for.
 */
#include "link/mbap.h"

#include <algorithm>

namespace dpm::link {

namespace {
// High byte first: 0x01 0x2C reads as 300. The caller makes sure that `at + 1` lies inside the
// view.
std::size_t word(ByteView b, std::size_t at) {
    return (std::size_t{b[at]} << 8) | b[at + 1];
}
// A header that can start a frame: protocol 0 and a length a frame can have.
bool header_at(ByteView b, std::size_t at, std::size_t max_length = kMbapMaxLength) {
    // `at` must not exceed the size, or the unsigned subtraction wraps. Six bytes reach the end of
    // the length field; the least length, 2, is a unit and a function.
    if (b.size() - at < 6) return false;
    const std::size_t length = word(b, at + 4);
    return word(b, at + 2) == 0 && length >= 2 && length <= max_length;
}
} // namespace

Bytes mbap_request(std::uint16_t transaction, ByteView rtu) {
    // An RTU request of 8 bytes has a PDU of 5, so the length field says 6 and the frame takes 12
    // bytes.
    const std::size_t pdu = rtu.size() >= 3 ? rtu.size() - 3 : 0; // without address and CRC
    Bytes frame{static_cast<std::uint8_t>(transaction >> 8),
                static_cast<std::uint8_t>(transaction & 0xFF),
                0,
                0,
                static_cast<std::uint8_t>((pdu + 1) >> 8),
                static_cast<std::uint8_t>((pdu + 1) & 0xFF)};
    if (rtu.empty()) return frame;
    frame.insert(frame.end(), rtu.begin(), rtu.begin() + static_cast<long>(1 + pdu));
    return frame;
}

Bytes rtu_from_mbap(ByteView frame) {
    if (frame.size() <= 6) return {};
    Bytes rtu(frame.begin() + 6, frame.end());
    append_crc(rtu);
    return rtu;
}

// A read of 636 registers has an RTU reply of 1277 bytes, hence a PDU of 1274 and a length limit
// of 1275 instead of 254. is_read_ and max_length_ are computed from function_ and pdu_length_,
// which must stay declared before them.
MbapMatcher::MbapMatcher(std::uint16_t transaction, ByteView rtu_request,
                         std::size_t rtu_reply_length)
    : transaction_(transaction), unit_(rtu_request.empty() ? 0 : rtu_request[0]),
      function_(rtu_request.size() > 1 ? rtu_request[1] : 0),
      pdu_length_(rtu_reply_length >= 3 ? rtu_reply_length - 3 : 0),
      is_read_(function_ == kFnReadHolding),
      max_length_(std::max(kMbapMaxLength, pdu_length_ + 1)) {}

ReplyScan MbapMatcher::scan(ByteView rx, bool final) const {
    ReplyScan out;
    const std::size_t n = rx.size();
    std::size_t stray_from = 0;
    // stray_from stays 0 here, so everything before the answer goes out as one range.
    auto set_aside = [&](std::size_t until) {
        if (until > stray_from)
            out.skipped.push_back({stray_from, until - stray_from, Skipped::Stray});
    };
    std::size_t i = 0;
    while (i < n) {
        if (n - i < 6) {
            // A header still arriving, unless time is up.
            if (!final) {
                set_aside(i);
                return out;
            }
            break;
        }
        if (!header_at(rx, i, max_length_)) {
            ++i; // not a frame's start: bytes that belong to none
            continue;
        }
        const std::size_t frame_length = 6 + word(rx, i + 4);
        if (n - i < frame_length) {
            if (!final) {
                if (!out.partial) out.partial = i;
                set_aside(i);
                return out;
            }
            // Time is up, so this header may have been chance bytes: moving on by one byte, not by
            // its claimed length, still finds a whole frame behind it.
            ++i;
            continue;
        }
        const ByteView f = rx.subspan(i, frame_length);
        const bool ours = word(f, 0) == transaction_ && f[6] == unit_;
        if (ours && frame_length >= 8) {
            const bool exception = f[7] == (function_ | 0x80);
            const std::size_t pdu = frame_length - kMbapHeader;
            // A read of 10 registers expects a PDU of 22: function, count byte 20 and 20 data
            // bytes. An exception is only function and code.
            const bool right_length = exception ? pdu == 2 : pdu == pdu_length_;
            // A read's reply says how many bytes it carries, where that fits its byte.
            const bool right_count =
                exception || !is_read_ || pdu < 2 || pdu - 2 > 250 || f[8] == pdu - 2;
            if ((f[7] == function_ || exception) && right_length && right_count) {
                set_aside(i);
                out.state = exception ? MatchState::Exception : MatchState::Reply;
                out.at = i;
                out.length = frame_length;
                return out;
            }
            // Our transaction, but no answer to what it asked.
            if (!out.bad_crc) out.bad_crc = i;
        }
        // Another transaction's frame (a late reply, another client's): a stray.
        i += frame_length;
    }
    set_aside(n);
    return out;
}

bool looks_like_mbap(ByteView rx, ByteView rtu_request) {
    if (rtu_request.size() < 2) return false;
    // Address 1 and function 3 read as transaction 0x0103, which is 259.
    const std::size_t transaction = word(rtu_request, 0);
    for (std::size_t i = 0; i + kMbapHeader <= rx.size(); ++i)
        if (header_at(rx, i) && word(rx, i) == transaction && 6 + word(rx, i + 4) <= rx.size() - i)
            return true;
    return false;
}

bool looks_like_rtu(ByteView rx, std::uint8_t address, std::uint8_t function) {
    for (std::size_t i = 0; i + 5 <= rx.size(); ++i) {
        if (rx[i] != address) continue;
        const std::uint8_t fn = rx[i + 1];
        // For a read the count byte gives the length: a count of 20 makes 25 bytes with address,
        // function, count and CRC. The CRC then rules out chance matches.
        std::size_t length = 0;
        if (fn == (function | 0x80))
            length = kExceptionLength;
        else if (fn == function && function == kFnReadHolding)
            length = 5 + std::size_t{rx[i + 2]};
        else if (fn == function)
            length = kWriteReplyLength;
        else
            continue;
        if (i + length <= rx.size() && crc_ok(rx.subspan(i, length))) return true;
    }
    return false;
}

} // namespace dpm::link
