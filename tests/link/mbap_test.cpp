// Modbus TCP framing: the request's header, the reply taken only with its
// own transaction and unit and the length its function and count give,
// stale, foreign and duplicated transactions set aside, frames split and
// joined anywhere; and the signs of a gateway in the other mode.

#include "link/mbap.h"

#include "support/frame_bytes.h"

#include <gtest/gtest.h>

using namespace dpm::link;
using dpm::test::join;

namespace {

Bytes header(std::uint16_t transaction, std::size_t length, std::uint8_t unit) {
    return {static_cast<std::uint8_t>(transaction >> 8),
            static_cast<std::uint8_t>(transaction & 0xFF),
            0,
            0,
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length & 0xFF),
            unit};
}

// The gateway's answer to a read of `registers` registers.
Bytes read_answer(std::uint16_t transaction, std::uint8_t unit, int registers, std::uint8_t fill) {
    Bytes f = header(transaction, 3 + 2 * static_cast<std::size_t>(registers), unit);
    f.push_back(kFnReadHolding);
    f.push_back(static_cast<std::uint8_t>(2 * registers));
    for (int k = 0; k < 2 * registers; ++k)
        f.push_back(static_cast<std::uint8_t>(fill + k));
    return f;
}

const Bytes kRead = *read_request(1, 0x0100, 52);
constexpr std::size_t kRtuReply = 109;

} // namespace

TEST(Mbap, TheRequestCarriesItsTransactionAndUnitAndNoCrc) {
    EXPECT_EQ(mbap_request(0x1234, kRead),
              (Bytes{0x12, 0x34, 0, 0, 0, 6, 0x01, 0x03, 0x01, 0x00, 0x00, 0x34}));
    const Bytes write = *write_request(7, 0, put_long(1));
    const Bytes frame = mbap_request(1, write);
    ASSERT_EQ(frame.size(), 7u + 10u);
    EXPECT_EQ(frame[5], 11); // unit, function, register, count, byte count, four bytes
    EXPECT_EQ(frame[6], 7);
    // The reply handed on is the RTU reply the callers read.
    const Bytes rtu = rtu_from_mbap(read_answer(9, 1, 2, 0x10));
    EXPECT_EQ(rtu, (Bytes{1, 3, 4, 0x10, 0x11, 0x12, 0x13, rtu[7], rtu[8]}));
    EXPECT_TRUE(crc_ok(rtu));
}

TEST(Mbap, OnlyTheReplyOfItsOwnTransactionCounts) {
    const MbapMatcher m(5, kRead, kRtuReply);
    const Bytes ours = read_answer(5, 1, 52, 0x20);
    struct Case {
        const char* what;
        Bytes received;
        MatchState state;
        std::size_t at;
        std::size_t strays; // bytes
    } cases[] = {
        {"the reply", ours, MatchState::Reply, 0, 0},
        {"a stale transaction first", join({read_answer(4, 1, 52, 0), ours}), MatchState::Reply,
         113, 113},
        {"a foreign transaction first", join({read_answer(900, 1, 52, 0), ours}), MatchState::Reply,
         113, 113},
        {"another unit's frame of our transaction", join({read_answer(5, 2, 52, 0), ours}),
         MatchState::Reply, 113, 113},
        {"another count of our transaction first", join({read_answer(5, 1, 2, 0), ours}),
         MatchState::Reply, 13, 13},
        {"an exception", join({header(5, 3, 1), Bytes{0x83, 0x02}}), MatchState::Exception, 0, 0},
        {"junk before the reply", join({Bytes{0x55, 0x00, 0x01}, ours}), MatchState::Reply, 3, 3},
        {"the reply twice", join({ours, ours}), MatchState::Reply, 0, 0},
    };
    for (const Case& c : cases) {
        const ReplyScan scan = m.scan(c.received);
        EXPECT_EQ(scan.state, c.state) << c.what;
        if (scan.state == MatchState::Waiting) continue;
        EXPECT_EQ(scan.at, c.at) << c.what;
        std::size_t strays = 0;
        for (const SkippedBytes& s : scan.skipped)
            strays += s.length;
        EXPECT_EQ(strays, c.strays) << c.what;
    }
    // Our transaction with a reply of another length is no answer: it is the
    // bad reply when time runs out.
    const ReplyScan wrong = m.scan(read_answer(5, 1, 2, 0), true);
    EXPECT_EQ(wrong.state, MatchState::Waiting);
    EXPECT_TRUE(wrong.bad_crc);
}

TEST(Mbap, FramesSplitAnywhereAreWaitedForAndFound) {
    const MbapMatcher m(77, kRead, kRtuReply);
    const Bytes all = join({read_answer(76, 1, 52, 0), read_answer(77, 1, 52, 0x40)});
    for (std::size_t cut = 0; cut < all.size(); ++cut)
        ASSERT_EQ(m.scan(ByteView(all).first(cut)).state, MatchState::Waiting) << cut;
    const ReplyScan scan = m.scan(all);
    EXPECT_EQ(scan.state, MatchState::Reply);
    EXPECT_EQ(scan.at, 113u);
}

TEST(Mbap, AGatewayInTheOtherModeIsRecognised) {
    // Our RTU read read as a Modbus TCP frame: its address and function became
    // the transaction number, and the gateway answered that transaction.
    const Bytes page_read = *read_request(1, 0, 2);
    EXPECT_TRUE(looks_like_mbap(join({header(0x0103, 3, 0xC4), Bytes{0x8B, 0x01}}), page_read));
    EXPECT_FALSE(looks_like_mbap(Bytes{0x01, 0x03, 0x04, 0, 0, 0, 0}, page_read));

    // A Modbus TCP request answered by an RTU frame with a good CRC.
    Bytes rtu{1, 3, 4, 0, 0, 0, 0};
    append_crc(rtu);
    EXPECT_TRUE(looks_like_rtu(rtu, 1, kFnReadHolding));
    Bytes exception{1, 0x83, 2};
    append_crc(exception);
    EXPECT_TRUE(looks_like_rtu(exception, 1, kFnReadHolding));
    EXPECT_FALSE(looks_like_rtu(read_answer(3, 1, 2, 0), 1, kFnReadHolding));
    rtu.back() ^= 1;
    EXPECT_FALSE(looks_like_rtu(rtu, 1, kFnReadHolding));
}
