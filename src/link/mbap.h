#pragma once
// Modbus TCP framing, for gateways set to translate RTU into it: a header of
// seven bytes (transaction number, protocol 0, length of what follows, unit =
// the meter's address) before the request's function and data, and no CRC.
// A reply counts only with our transaction number and unit and the length its
// function and count give; a stale or foreign transaction is set aside as RTU
// strays are. Replies are handed on in RTU form (address, function, data and
// a CRC), as every caller reads them. Plain C++, shared with the fuzz harness.

#include "link/reply_match.h"

#include <cstdint>

namespace dpm::link {

constexpr std::size_t kMbapHeader = 7; // transaction 2, protocol 2, length 2, unit 1
// The length field counts the unit and the PDU: at most 1 + 253 by the
// standard's PDU; the meter's long record reads (636 and 866 registers) go
// beyond it, and a gateway that carries them says so in the length.
constexpr std::size_t kMbapMaxLength = 254;

// The Modbus TCP frame of an RTU request (its CRC dropped).
Bytes mbap_request(std::uint16_t transaction, ByteView rtu_request);
// The RTU form of a Modbus TCP frame: unit, PDU and a CRC.
Bytes rtu_from_mbap(ByteView frame);

class MbapMatcher {
public:
    // `rtu_request` as the engine builds it, `rtu_reply_length` the length of
    // its whole RTU reply.
    MbapMatcher(std::uint16_t transaction, ByteView rtu_request, std::size_t rtu_reply_length);
    ReplyScan scan(ByteView received, bool final = false) const;
    std::uint16_t transaction() const { return transaction_; }

private:
    std::uint16_t transaction_;
    std::uint8_t unit_;
    std::uint8_t function_;
    std::size_t pdu_length_; // of the expected reply: function and data
    bool is_read_;
    std::size_t max_length_; // of a frame's length field: the standard's, or our reply's
};

// What a gateway in the other mode answers: an RTU request answered by a
// Modbus TCP frame whose transaction number is the request's first two bytes
// (the gateway read our address and function as one)...
bool looks_like_mbap(ByteView received, ByteView rtu_request);
// ...or a Modbus TCP request answered by an RTU frame of our address and
// function (or its exception) with a good CRC.
bool looks_like_rtu(ByteView received, std::uint8_t address, std::uint8_t function);

} // namespace dpm::link
