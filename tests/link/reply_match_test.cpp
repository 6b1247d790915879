// Which received bytes answer a request: the reply only when its address,
// function and length are the request's; echoes, late replies of other
// exchanges and noise before it are set aside, whatever order they come in.

#include "link/reply_match.h"

#include "support/frame_bytes.h"

#include <gtest/gtest.h>

#include <random>

using namespace dpm::link;
using dpm::test::join;

namespace {

Bytes read_reply(std::uint8_t address, int registers, std::uint8_t fill) {
    Bytes r{address, kFnReadHolding, static_cast<std::uint8_t>(2 * registers)};
    for (int k = 0; k < 2 * registers; ++k)
        r.push_back(static_cast<std::uint8_t>(fill + k));
    append_crc(r);
    return r;
}

Bytes write_reply(std::uint8_t address, long reg) {
    Bytes r{address,
            kFnWriteMultiple,
            static_cast<std::uint8_t>(reg >> 8),
            static_cast<std::uint8_t>(reg & 0xFF),
            0,
            2};
    append_crc(r);
    return r;
}

Bytes exception_reply(std::uint8_t address, std::uint8_t function, std::uint8_t code) {
    Bytes r{address, static_cast<std::uint8_t>(function | 0x80), code};
    append_crc(r);
    return r;
}

Bytes noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(rng() % 256);
    return b;
}

const Bytes kRead = *read_request(1, 0x0100, 52);
const Bytes kReply = read_reply(1, 52, 0x10);
const Bytes kWrite = *write_request(1, 0, put_long(0));

struct Case {
    const char* what;
    Bytes request;
    Bytes received;
    MatchState state;
    std::size_t at;     // of the answer
    std::size_t echoes; // skipped as echo
    std::size_t strays; // bytes skipped as stray
};

} // namespace

TEST(ReplyMatch, TheAnswerIsFoundBehindWhateverCameBeforeIt) {
    const Bytes tail(kReply.begin() + 54, kReply.end()); // of a reply that timed out
    const Case cases[] = {
        {"the reply alone", kRead, kReply, MatchState::Reply, 0, 0, 0},
        {"an echo of the read, then the reply", kRead, join({kRead, kReply}), MatchState::Reply, 8,
         1, 0},
        {"an echo of the write, then its reply", kWrite, join({kWrite, write_reply(1, 0)}),
         MatchState::Reply, 13, 1, 0},
        {"meter 2's late reply of the same block", kRead, join({read_reply(2, 52, 0x40), kReply}),
         MatchState::Reply, 109, 0, 109},
        {"a late reply of another count from the same meter", kRead,
         join({read_reply(1, 2, 0), kReply}), MatchState::Reply, 9, 0, 9},
        {"a late read reply during a page select", kWrite,
         join({read_reply(1, 52, 0), write_reply(1, 0)}), MatchState::Reply, 109, 0, 109},
        {"the tail of a reply that timed out", kRead, join({tail, kReply}), MatchState::Reply,
         tail.size(), 0, tail.size()},
        {"16 bytes of noise", kRead, join({noise(16, 3), kReply}), MatchState::Reply, 16, 0, 16},
        {"echo, another meter's reply, then ours", kRead,
         join({kRead, read_reply(7, 52, 0), kReply}), MatchState::Reply, 117, 1, 109},
        {"an exception", kRead, exception_reply(1, kFnReadHolding, 2), MatchState::Exception, 0, 0,
         0},
        {"another meter's exception", kRead, join({exception_reply(3, kFnReadHolding, 2), kReply}),
         MatchState::Reply, 5, 0, 5},
    };
    for (const Case& c : cases) {
        const ReplyMatcher m(c.request, c.request == kWrite ? kWriteReplyLength : kReply.size());
        const ReplyScan scan = m.scan(c.received);
        EXPECT_EQ(scan.state, c.state) << c.what;
        EXPECT_EQ(scan.at, c.at) << c.what;
        std::size_t echoes = 0, strays = 0;
        for (const SkippedBytes& s : scan.skipped)
            s.kind == Skipped::Echo ? ++echoes : strays += s.length;
        EXPECT_EQ(echoes, c.echoes) << c.what;
        EXPECT_EQ(strays, c.strays) << c.what;
    }
}

TEST(ReplyMatch, AnAnswerArrivingInPiecesIsWaitedForAtEveryCut) {
    // Every split of echo + stray + reply: no piece is taken for the answer
    // before the whole reply is there, and then it is found.
    const ReplyMatcher m(kRead, kReply.size());
    const Bytes all = join({kRead, read_reply(2, 52, 0), kReply});
    for (std::size_t cut = 0; cut < all.size(); ++cut) {
        const ReplyScan scan = m.scan(ByteView(all).first(cut));
        ASSERT_EQ(scan.state, MatchState::Waiting) << "cut at " << cut;
    }
    EXPECT_EQ(m.scan(all).state, MatchState::Reply);
    EXPECT_EQ(m.scan(all).at, 117u);
}

TEST(ReplyMatch, WithoutAnAnswerTheTimeOutSaysWhatCame) {
    const ReplyMatcher m(kRead, kReply.size());
    Bytes bad = kReply;
    bad.back() ^= 0xFF;
    const ReplyScan crc = m.scan(join({noise(5, 1), bad}), true);
    EXPECT_EQ(crc.state, MatchState::Waiting);
    ASSERT_TRUE(crc.bad_crc);
    EXPECT_EQ(*crc.bad_crc, 5u);

    const Bytes cut(kReply.begin(), kReply.begin() + 50);
    const ReplyScan short_reply = m.scan(cut, true);
    ASSERT_TRUE(short_reply.partial);
    EXPECT_EQ(*short_reply.partial, 0u);
    EXPECT_FALSE(short_reply.bad_crc);

    // Only our own request heard back: nothing came from the meter.
    const ReplyScan echo_only = m.scan(kRead, true);
    EXPECT_FALSE(echo_only.partial || echo_only.bad_crc);
    ASSERT_EQ(echo_only.skipped.size(), 1u);
    EXPECT_EQ(echo_only.skipped[0].kind, Skipped::Echo);

    // A cut frame at the time-out does not hide a whole exception after it.
    const ReplyScan exception = m.scan(
        join({Bytes(kReply.begin(), kReply.begin() + 20), exception_reply(1, kFnReadHolding, 4)}),
        true);
    EXPECT_EQ(exception.state, MatchState::Exception);
    EXPECT_EQ(exception.at, 20u);
}

TEST(ReplyMatch, ALongFloodHidesNoReplyAndFindsNoFalseOne) {
    const ReplyMatcher m(kRead, kReply.size());
    const Bytes flood = noise(64 * 1024, 11);
    EXPECT_EQ(m.scan(flood, true).state, MatchState::Waiting);
    const ReplyScan scan = m.scan(join({flood, kReply}));
    EXPECT_EQ(scan.state, MatchState::Reply);
    EXPECT_EQ(scan.at, flood.size());
}

TEST(ReplyMatch, AReplyFoundGoodVouchesForNoOtherBytes) {
    // A reply found good says nothing for bytes that differ from it in any
    // value or in its CRC, however alike.
    const ReplyMatcher m(kRead, kReply.size());
    ASSERT_EQ(m.scan(kReply).state, MatchState::Reply);
    for (std::size_t k = 3; k < kReply.size(); ++k) { // the values and the CRC
        Bytes changed = kReply;
        changed[k] ^= 0x01;
        const ReplyScan scan = m.scan(changed, true);
        EXPECT_EQ(scan.state, MatchState::Waiting) << "byte " << k;
        EXPECT_TRUE(scan.bad_crc) << "byte " << k;
    }
    EXPECT_EQ(m.scan(kReply).state, MatchState::Reply);
}
