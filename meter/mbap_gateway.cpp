/*
 * Cuts Modbus TCP requests out of a buffered byte stream and converts between that framing and RTU
 * frames with a CRC. Bytes gather in the framer through append, and take_frame removes one request
 * per call, so a caller repeats it until it returns nullopt. The RTU form it builds is the request
 * that answers can compare a serial reply with; mbap_reply wraps such a reply, and target_failed
 * builds an exception from the request alone.
 */
#include "mbap_gateway.h"

namespace dpm::meter {

using dpm::link::Bytes;
using dpm::link::ByteView;

namespace {
std::size_t word(ByteView b, std::size_t at) {
    return (std::size_t{b[at]} << 8) | b[at + 1];
}
void put_word(Bytes& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}
} // namespace

std::optional<MbapFrame> MbapFramer::take_frame() {
    // Six bytes are enough to judge the header, as the length field ends at byte 5. A length of 6
    // then makes a frame of 12 bytes.
    if (buf_.size() < 6) return std::nullopt;
    const std::size_t length = word(buf_, 4);
    if (word(buf_, 2) != 0 || length < kMbapMinLength || length > kMbapMaxLength) {
        MbapFrame dropped;
        dropped.readable = false;
        dropped.bytes = std::move(buf_);
        buf_.clear();
        return dropped;
    }
    const std::size_t total = 6 + length;
    if (buf_.size() < total) return std::nullopt;
    MbapFrame frame;
    frame.transaction = static_cast<std::uint16_t>(word(buf_, 0));
    frame.bytes.assign(buf_.begin(), buf_.begin() + static_cast<long>(total));
    frame.rtu.assign(buf_.begin() + 6, buf_.begin() + static_cast<long>(total));
    dpm::link::append_crc(frame.rtu);
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(total));
    return frame;
}

Bytes mbap_reply(std::uint16_t transaction, ByteView rtu) {
    Bytes out;
    // Unit, function and two CRC bytes are the least that can be reframed; a shorter reply gives
    // an empty result.
    if (rtu.size() < 4) return out;
    const std::size_t follows = rtu.size() - 2; // unit and PDU, without the CRC
    out.reserve(6 + follows);
    put_word(out, transaction);
    put_word(out, 0);
    put_word(out, follows);
    out.insert(out.end(), rtu.begin(), rtu.end() - 2);
    return out;
}

Bytes target_failed(const MbapFrame& request) {
    const std::uint8_t unit = request.bytes.size() > 6 ? request.bytes[6] : 0;
    const std::uint8_t function = request.bytes.size() > 7 ? request.bytes[7] : 0;
    Bytes out;
    put_word(out, request.transaction);
    put_word(out, 0);
    put_word(out, 3);
    out.push_back(unit);
    out.push_back(static_cast<std::uint8_t>(function | 0x80));
    out.push_back(kTargetFailed);
    return out;
}

bool answers(ByteView request, ByteView reply) {
    if (request.size() < 4 || reply.size() < 5 || reply[0] != request[0] ||
        !dpm::link::crc_ok(reply))
        return false;
    const std::uint8_t function = request[1];
    if (reply[1] == (function | 0x80)) return reply.size() == 5;
    if (reply[1] != function) return false;
    // The register count sits in bytes 4 and 5 of a read request, so the size is tested before
    // word reads them.
    if (function == dpm::link::kFnReadHolding)
        return request.size() >= 8 &&
               reply.size() == static_cast<std::size_t>(dpm::link::read_reply_length(
                                   static_cast<long>(word(request, 4))));
    if (function == dpm::link::kFnWriteMultiple)
        return reply.size() == dpm::link::kWriteReplyLength;
    // For other functions the unit, function and CRC decide alone.
    return true;
}

} // namespace dpm::meter
