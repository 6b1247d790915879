// The Modbus TCP reply reader on any bytes a gateway may send: frames split
// and joined anywhere, foreign, stale and duplicated transactions, junk. An
// answer is only ever our transaction's, of our unit and the right length;
// the bytes scanned as they arrive give the answer the whole bytes give; and
// our own reply after anything at all is found.

#include "fuzz_support.h"
#include "link/mbap.h"

using namespace dpm;
using namespace dpm::link;

namespace {

void check_answer(const ReplyScan& scan, ByteView rx, std::uint16_t transaction, std::uint8_t unit,
                  std::size_t rtu_reply_length) {
    std::size_t end = 0;
    for (const SkippedBytes& s : scan.skipped) {
        fuzz::require(s.at >= end && s.length > 0, "set-aside bytes in order, apart");
        end = s.at + s.length;
    }
    fuzz::require(end <= (scan.state == MatchState::Waiting ? rx.size() : scan.at),
                  "nothing set aside after the answer");
    if (scan.state == MatchState::Waiting) return;
    fuzz::require(scan.at + scan.length <= rx.size(), "the answer lies within the bytes");
    const ByteView f = rx.subspan(scan.at, scan.length);
    fuzz::require(((std::uint16_t{f[0]} << 8) | f[1]) == transaction, "our transaction");
    fuzz::require(f[6] == unit, "our unit");
    const Bytes rtu = rtu_from_mbap(f);
    fuzz::require(crc_ok(rtu), "handed on with a good CRC");
    fuzz::require(rtu.size() ==
                      (scan.state == MatchState::Exception ? kExceptionLength : rtu_reply_length),
                  "the length the request asked for");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint16_t transaction = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
    const std::uint8_t unit = static_cast<std::uint8_t>(data[3] % 247 + 1);
    const bool write = data[2] & 0x80;
    const long count = (data[2] & 0x7F) + 1;
    const Bytes request =
        write ? *write_request(unit, count, put_long(7)) : *read_request(unit, 0x0100, count);
    const std::size_t rtu_length =
        write ? kWriteReplyLength : static_cast<std::size_t>(read_reply_length(count));
    const MbapMatcher m(transaction, request, rtu_length);
    const ByteView rx(data + 4, size - 4);

    const ReplyScan whole = m.scan(rx);
    check_answer(whole, rx, transaction, unit, rtu_length);
    check_answer(m.scan(rx, true), rx, transaction, unit, rtu_length);
    // As the bytes arrive: the first prefix that holds an answer holds the
    // whole bytes' answer.
    for (std::size_t cut = 0; cut <= rx.size(); ++cut) {
        const ReplyScan part = m.scan(rx.first(cut));
        if (part.state == MatchState::Waiting) continue;
        fuzz::require(whole.state == part.state && whole.at == part.at &&
                          whole.length == part.length,
                      "an answer found early is the answer");
        break;
    }
    // Our reply after whole frames of other transactions (and bytes that
    // start none) is found: a gateway's stream resumes at every frame.
    const bool read_to_the_end =
        whole.state == MatchState::Waiting && !whole.partial &&
        (rx.empty() || (!whole.skipped.empty() &&
                        whole.skipped.back().at + whole.skipped.back().length == rx.size()));
    if (!read_to_the_end) return 0;
    Bytes rtu_reply{unit, request[1]};
    if (write) {
        rtu_reply.insert(rtu_reply.end(), request.begin() + 2, request.begin() + 6);
    } else {
        rtu_reply.push_back(static_cast<std::uint8_t>(2 * count));
        rtu_reply.resize(rtu_reply.size() + static_cast<std::size_t>(2 * count), 0x42);
    }
    append_crc(rtu_reply);
    Bytes joined(rx.begin(), rx.end());
    const Bytes ours = mbap_request(transaction, rtu_reply);
    joined.insert(joined.end(), ours.begin(), ours.end());
    const ReplyScan last = m.scan(joined, true);
    check_answer(last, joined, transaction, unit, rtu_length);
    fuzz::require(last.state == MatchState::Reply && last.at == rx.size(),
                  "our reply after other frames is found");
    return 0;
}
