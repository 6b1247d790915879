#pragma once
// The Modbus TCP side of the virtual meter's gateway, free of any I/O: cuts
// the requests out of a connection's stream by their headers, turns each into
// the RTU frame the gateway puts on its serial line, and frames what it
// answers, always with the request's transaction number and unit.
//
// What it cannot use it treats as gateways in the field do:
// - Bytes whose header is not Modbus TCP's (a protocol other than 0, a length
//   no frame can have: an RTU frame sent to a gateway in this mode, say) are
//   dropped unanswered, and with them everything the connection holds: the
//   stream has no marker to find the next frame by, and any reply would carry
//   a transaction number the client never sent. Its client hears nothing and
//   times out, as from a real gateway set to the other mode.
// - A request no meter answers usefully gets exception 0x0B ("gateway target
//   device failed to respond") once the gateway's own wait is over; the
//   channel (channel.h) times it.

#include "link/frame.h"

#include <cstdint>
#include <optional>

namespace dpm::meter {

constexpr std::size_t kMbapHeader = 7; // transaction 2, protocol 2, length 2, unit 1
// The length field counts the unit and the PDU; a request's PDU has at most 253 bytes.
constexpr std::size_t kMbapMinLength = 2;
constexpr std::size_t kMbapMaxLength = 254;
constexpr std::uint8_t kTargetFailed = 0x0B;

struct MbapFrame {
    bool readable = true; // false: bytes that are no Modbus TCP, dropped
    std::uint16_t transaction = 0;
    dpm::link::Bytes bytes; // as they came: header, unit and PDU
    dpm::link::Bytes rtu;   // readable: unit, PDU and CRC, for the serial line
};

class MbapFramer {
public:
    void append(dpm::link::ByteView bytes) { buf_.insert(buf_.end(), bytes.begin(), bytes.end()); }
    // The next whole request, or the bytes dropped as no Modbus TCP; none
    // while a request is still arriving.
    std::optional<MbapFrame> take_frame();
    bool empty() const { return buf_.empty(); }
    void clear() { buf_.clear(); }

private:
    dpm::link::Bytes buf_;
};

// The Modbus TCP form of the meter's RTU reply (its CRC dropped). The length
// field is that of what follows, however long: a read of more than 125
// registers keeps the byte count the meter gave, (2 x count) & 0xFF, and its
// length tells the true size.
dpm::link::Bytes mbap_reply(std::uint16_t transaction, dpm::link::ByteView rtu_reply);
// The gateway's exception 0x0B for `request`'s unit and function.
dpm::link::Bytes target_failed(const MbapFrame& request);
// Whether the gateway's serial receiver takes `rtu_reply` as the answer to
// `rtu_request`: its unit, its function or exception, the length the
// function and count give and a good CRC. Anything else is no answer.
bool answers(dpm::link::ByteView rtu_request, dpm::link::ByteView rtu_reply);

} // namespace dpm::meter
