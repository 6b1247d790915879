// How a serial line's frames are cut and our bytes paced, replayed on exact
// time stamps: what each meter on the line makes of the master's bytes, and
// when each byte of ours is written.

#include "line_report.h"
#include "line_timing.h"
#include "paced_writer.h"
#include "silence_framer.h"

#include "link/frame.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace dpm::meter;
using dpm::link::Bytes;

namespace {

// Truncates to whole nanoseconds, so ms(1.75) is 1,750,000.
constexpr qint64 ms(double v) {
    return static_cast<qint64>(v * 1'000'000);
}
constexpr qint64 kUs = 1000;

const LineTiming k9600 = LineTiming::at(9600);
const LineTiming k115200 = LineTiming::at(115200);
// B counts ten bits a byte, 1,041,666 ns, while T15 and T35 count eleven bits a character. 3.5 * B
// is therefore not T35: it gives 3,645,831 ns instead of 4,010,416.
constexpr qint64 B = LineTiming::at(9600).byte_ns;
constexpr qint64 T15 = LineTiming::at(9600).t15_ns;
constexpr qint64 T35 = LineTiming::at(9600).t35_ns;

const Bytes kRequest = *dpm::link::read_request(1, 0x0100, 2);
// The request is eight bytes long, so this is 8,333,328 ns. A request sent with other than eight
// bytes would shift each expected time below.
const qint64 kRequestNs = 8 * B; // its wire time at 9600

// Copies the half-open range [from, to), so part(b, 0, 4) and part(b, 4, 8) join up without
// overlap. There is no bounds check: `to` must not exceed the size.
Bytes part(const Bytes& b, std::size_t from, std::size_t to) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}
Bytes twice(const Bytes& b) {
    Bytes out = b;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}
// Works on its own copy, so the shared kRequest stays intact. The CRC closes the frame, and XOR
// with a nonzero value is sure to change its last byte.
Bytes with_bad_crc(Bytes b) {
    b.back() ^= 0x5A;
    return b;
}

// What happens on the line, in time order.
struct Step {
    enum class Kind { Master, OursOn, OursOff, Echoed } kind;
    qint64 at_ns;
    Bytes bytes{};    // the master's
    qint64 until = 0; // OursOn: its planned end
    LineTiming timing = LineTiming::at(9600);
};
Step master(qint64 at, Bytes bytes, LineTiming t = LineTiming::at(9600)) {
    return {Step::Kind::Master, at, std::move(bytes), 0, t};
}
// The planned end is given when the frame starts, because a master's write may come before the
// matching OursOff step and its gap must be known then.
Step ours(qint64 from, qint64 to) {
    return {Step::Kind::OursOn, from, {}, to};
}
Step ours_off(qint64 at) {
    return {Step::Kind::OursOff, at};
}
Step echoed(qint64 at) {
    return {Step::Kind::Echoed, at};
}

// An empty fault means a frame the meters could read. An empty gap means that nothing was on the
// line before the frame.
struct Seen {
    std::optional<Verdict> fault;
    std::optional<qint64> gap_ns;
};

// Replays the steps; with `timer`, the frame-end timer fires at its time
// before each step, as when the event loop serves it first. Either way the
// frames must come out the same.
std::vector<Seen> replay(const std::vector<Step>& steps, bool timer) {
    SilenceFramer framer;
    std::vector<Seen> seen;
    // Each framer call that can close a frame returns it as an optional, so all of them pass
    // through here and frames are recorded in the order they ended.
    auto take = [&](std::optional<SilenceFramer::Ended> e) {
        if (e) seen.push_back({e->fault, e->frame.gap_ns});
    };
    for (const Step& s : steps) {
        // The framer is handed its own due time and not the step's, as a timer served punctually
        // would do. A due time equal to the step's time also fires first.
        if (timer)
            if (const auto due = framer.end_due(); due && *due <= s.at_ns)
                take(framer.take_ended(*due));
        switch (s.kind) {
        case Step::Kind::Master:
            // New bytes may prove that the pending frame has ended; that older frame comes back in
            // `before`. The new bytes stay pending until a later step or the final call.
            take(framer.heard(s.bytes, s.at_ns, s.timing).before);
            break;
        case Step::Kind::OursOn:
            // Starting our frame also settles a pending request: within t3.5 of its end it is
            // Collided, after that it is readable.
            take(framer.ours_started(s.at_ns, s.until));
            break;
        case Step::Kind::OursOff:
            framer.ours_ended(s.at_ns);
            break;
        case Step::Kind::Echoed:
            framer.echoed(s.at_ns);
            break;
        }
    }
    // Ends the frame still pending after the last step. Ten seconds lies far beyond the times used
    // in the cases, which are tens of milliseconds.
    take(framer.take_ended(ms(10'000)));
    return seen;
}

std::string text(const std::vector<Seen>& seen) {
    std::string s;
    for (const Seen& f : seen)
        s += std::string(f.fault ? verdict_name(*f.fault) : "readable") + "; ";
    return s;
}

} // namespace

TEST(SilenceFramer, CutsTheMastersFramesAsEveryMeterOnTheLineHearsThem) {
    // The earliest moment a reply may start: 8,333,328 + 4,010,416 = 12,343,744 ns. The nine-byte
    // reply then occupies the line until 21,718,738 ns.
    const qint64 reply_on = kRequestNs + T35;  // our reply to the first request
    const qint64 reply_off = reply_on + 9 * B; // its last byte written
    const std::optional<Verdict> ok;
    // Which fault is expected depends on where the pause falls. 2 ms at 9600 bit/s lies between
    // t1.5 and t3.5: after a complete request it makes the joined frame TooSoon, whereas a pause
    // of that range between two halves makes it Broken. From t3.5 on there are two frames, and
    // each half then fails its own CRC. In the overlap case the master starts two bytes into our
    // nine, so the gap is 2 * B - 9 * B = -7,291,662 ns.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::optional<Verdict>> frames;
        // Left empty, the gap is not checked.
        std::optional<qint64> last_gap = std::nullopt; // of the last frame
    } cases[] = {
        {"a request alone", {master(0, kRequest)}, {ok}},
        {"t3.5 after our reply",
         {master(0, kRequest), ours(reply_on, reply_off), ours_off(reply_off),
          master(reply_off + T35, kRequest)},
         {ok, ok},
         T35},
        {"just inside t3.5 after our reply",
         {master(0, kRequest), ours(reply_on, reply_off), ours_off(reply_off),
          master(reply_off + T35 - kUs, kRequest)},
         {ok, Verdict::TooSoon},
         T35 - kUs},
        {"0.1 ms after our reply",
         {master(0, kRequest), ours(reply_on, reply_off), ours_off(reply_off),
          master(reply_off + ms(0.1), kRequest)},
         {ok, Verdict::TooSoon},
         ms(0.1)},
        {"over our reply", // it overlaps: the quiet time before it is negative
         {master(0, kRequest), ours(reply_on, reply_off), master(reply_on + 2 * B, kRequest),
          ours_off(reply_off)},
         {ok, Verdict::TooSoon},
         2 * B - 9 * B},
        {"a pause below t1.5 inside",
         {master(0, part(kRequest, 0, 4)), master(4 * B + T15 - kUs, part(kRequest, 4, 8))},
         {ok}},
        {"a pause above t1.5 inside",
         {master(0, part(kRequest, 0, 4)), master(4 * B + T15 + kUs, part(kRequest, 4, 8))},
         {Verdict::Broken}},
        {"a pause of t3.5 inside: two frames",
         {master(0, part(kRequest, 0, 4)), master(4 * B + T35, part(kRequest, 4, 8))},
         {Verdict::BadCrc, Verdict::BadCrc}},
        {"a piece written before the first crossed the wire follows it at once",
         {master(0, part(kRequest, 0, 4)), master(ms(1), part(kRequest, 4, 8))},
         {ok}},
        {"two requests in one write", {master(0, twice(kRequest))}, {Verdict::TooSoon}},
        {"the next request 2 ms after the first",
         {master(0, kRequest), master(kRequestNs + ms(2), kRequest)},
         {Verdict::TooSoon}},
        {"the next request t3.5 after the first",
         {master(0, kRequest), master(kRequestNs + T35, kRequest)},
         {ok, ok},
         T35},
        {"a wrong CRC", {master(0, with_bad_crc(kRequest))}, {Verdict::BadCrc}},
        {"three bytes", {master(0, part(kRequest, 0, 3))}, {Verdict::BadCrc}},
        {"a frame of ours within t3.5 after the request",
         {master(0, kRequest), ours(kRequestNs + ms(1), kRequestNs + ms(5))},
         {Verdict::Collided}},
        {"a frame of ours once the request's silence is over",
         {master(0, kRequest), ours(kRequestNs + T35, kRequestNs + ms(9))},
         {ok}},
        {"the echo heard after the request counts as the line's last frame",
         {master(0, kRequest), echoed(kRequestNs + ms(1)),
          master(kRequestNs + ms(1) + T35 - kUs, kRequest)},
         {ok, Verdict::TooSoon}},
        {"above 19200 bit/s the silence is 1.75 ms",
         {master(0, kRequest, k115200), master(8 * k115200.byte_ns + ms(1.75), kRequest, k115200)},
         {ok, ok},
         ms(1.75)},
        {"above 19200 bit/s 1.7 ms is too soon",
         {master(0, kRequest, k115200), master(8 * k115200.byte_ns + ms(1.7), kRequest, k115200)},
         {Verdict::TooSoon}},
        {"the silences follow a rate the client changes",
         {master(0, kRequest, k9600), master(kRequestNs + ms(2), kRequest, k115200)},
         {ok, ok}},
    };
    for (const Case& c : cases)
        for (const bool timer : {false, true}) {
            // Each case runs with and without the timer against the same expected list, so a
            // frame's verdict may not depend on whether the timer or the next bytes close it.
            const auto seen = replay(c.steps, timer);
            std::vector<std::optional<Verdict>> faults;
            for (const Seen& s : seen)
                faults.push_back(s.fault);
            EXPECT_EQ(faults, c.frames)
                << c.what << (timer ? " (timer first)" : "") << ": " << text(seen);
            // The comparison above does not stop the test when it fails, so back() needs the check
            // for an empty list.
            if (c.last_gap && !seen.empty()) {
                EXPECT_EQ(seen.back().gap_ns, c.last_gap) << c.what;
            }
        }
}

TEST(SilenceFramer, OurFramesWaitForTheMastersBytesOnTheWire) {
    SilenceFramer framer;
    // A write reaches the pseudo-terminal at once, but the line carries it for 8 byte times.
    const auto heard = framer.heard(kRequest, ms(3), k9600);
    EXPECT_EQ(heard.start_ns, ms(3));
    // 3,000,000 + 8,333,328 = 11,333,328 ns. With t3.5 on top the frame is due at 15,343,744 ns,
    // and one nanosecond earlier it must not be handed out.
    EXPECT_EQ(framer.master_busy_until(), ms(3) + kRequestNs);
    EXPECT_EQ(framer.end_due(), ms(3) + kRequestNs + T35);
    EXPECT_FALSE(framer.take_ended(ms(3) + kRequestNs + T35 - 1)) << "not before its silence";
    const auto ended = framer.take_ended(ms(3) + kRequestNs + T35);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->frame.bytes, kRequest);
    EXPECT_EQ(ended->frame.start_ns, ms(3));
    EXPECT_EQ(ended->frame.end_ns, ms(3) + kRequestNs);
    EXPECT_FALSE(ended->frame.gap_ns) << "the first frame on the line";
    // Taking the frame clears it, so no timer remains to be set until new bytes arrive.
    EXPECT_FALSE(framer.end_due());
}

namespace {
struct Write {
    qint64 at;
    std::size_t upto; // bytes out after it
};
// The writes of a frame of `count` bytes started at 0, the writer woken
// `lateness` after each time it asked for.
std::vector<Write> pace(qint64 byte_ns, std::size_t count, qint64 lateness) {
    std::vector<Write> writes;
    std::size_t out = 0;
    qint64 now = 0;
    // Stands for "no write yet", far enough back not to delay the first one. Half the minimum
    // leaves room for differences and sums with it, which the minimum itself would overflow.
    qint64 last_write = std::numeric_limits<qint64>::min() / 2;
    while (out < count) {
        // Time moves on only through next_write_ns, and the loop ends once bytes_due reaches
        // `count`. A wake-up that finds no new byte due writes nothing and asks again.
        const std::size_t due = bytes_due(0, byte_ns, count, now);
        if (due > out) {
            writes.push_back({now, due});
            out = due;
            last_write = now;
        }
        // Not asked after the last byte, when there is no next write to plan.
        if (out < count) now = next_write_ns(0, byte_ns, count, out, last_write) + lateness;
    }
    return writes;
}
} // namespace

TEST(PacedWriter, WritesEachByteOnceItCrossedTheWireAndTheLastExactlyThen) {
    // The rates cover both kinds of grouping: at 9600 bit/s a byte lasts longer than a group, so
    // bytes go out singly, while at 115200 a byte takes 86,805 ns and several share a write. The
    // late wake-ups stand for a busy event loop.
    struct Case {
        int baud;
        std::size_t count;
        qint64 lateness;
    } cases[] = {{9600, 109, 0},          {115200, 109, 0},     {115200, 1737, 0}, {19200, 13, 0},
                 {115200, 109, ms(0.03)}, {9600, 109, ms(0.2)}, {921600, 200, 0}};
    for (const Case& c : cases) {
        const LineTiming t = LineTiming::at(c.baud);
        const auto writes = pace(t.byte_ns, c.count, c.lateness);
        const std::string what = std::to_string(c.baud) + " bit/s, " + std::to_string(c.count) +
                                 " bytes, woken " + std::to_string(c.lateness) + " ns late";
        ASSERT_FALSE(writes.empty()) << what;
        EXPECT_LE(writes.front().at, t.byte_ns + c.lateness) << what << ": the first byte";
        // Bytes out before the current write. The oldest byte in that write has index `before` and
        // has crossed the wire at (before + 1) * byte_ns, the time its waiting is counted from.
        std::size_t before = 0;
        for (std::size_t k = 0; k < writes.size(); ++k) {
            const Write& w = writes[k];
            // Never early: the newest byte of a write has crossed the wire.
            EXPECT_GE(w.at, static_cast<qint64>(w.upto) * t.byte_ns) << what;
            // The oldest byte of a write waited at most a group (and the lateness).
            EXPECT_LE(w.at - static_cast<qint64>(before + 1) * t.byte_ns,
                      kWriteGroupNs + c.lateness)
                << what;
            if (k > 0) {
                // At 9600 bit/s and without lateness this is one byte time, 1,041,666 ns, which is
                // below the 1,718,750 ns of t1.5.
                const qint64 pause = w.at - writes[k - 1].at;
                // About one write per half millisecond; only the last byte may come sooner.
                if (k + 1 < writes.size()) {
                    EXPECT_GE(pause, kWriteGroupNs) << what;
                }
                // So the pauses a receiver sees inside the frame stay below t1.5.
                EXPECT_LT(pause, t.t15_ns + c.lateness) << what;
            }
            before = w.upto;
        }
        EXPECT_EQ(writes.back().upto, c.count) << what;
        // Exactness can be asked only of a writer woken on time; a late one is held to the bounds
        // in the loop.
        if (c.lateness == 0) {
            EXPECT_EQ(writes.back().at, static_cast<qint64>(c.count) * t.byte_ns)
                << what << ": the last byte leaves exactly when due";
        }
        // Limits the writes by wire time and not by byte count: 109 bytes at 115200 bit/s take
        // 9,461,745 ns. The two extra writes allow for the division rounding down and for the last
        // byte, which may follow its predecessor sooner than a group.
        const qint64 wire = static_cast<qint64>(c.count) * t.byte_ns;
        EXPECT_LE(writes.size(), static_cast<std::size_t>(wire / kWriteGroupNs) + 2) << what;
    }
}

TEST(LineTiming, SilencesCountElevenBitsACharacterAndStayFixedAbove19200) {
    // At 9600 bit/s t3.5 is 38.5 bits, 4,010,416.67 ns, cut to whole nanoseconds; a byte is ten
    // bits. 19200 still follows the formula, and only faster rates get the fixed 750,000 and
    // 1,750,000 ns, while their byte time keeps shrinking.
    struct Case {
        int baud;
        qint64 byte_ns, t15_ns, t35_ns;
    } cases[] = {
        {9600, 1'041'666, 1'718'750, 4'010'416}, {19200, 520'833, 859'375, 2'005'208},
        {38400, 260'416, 750'000, 1'750'000},    {115200, 86'805, 750'000, 1'750'000},
        {0, 1'041'666, 1'718'750, 4'010'416}, // unknown: 9600
    };
    for (const Case& c : cases) {
        const LineTiming t = LineTiming::at(c.baud);
        EXPECT_EQ(t.byte_ns, c.byte_ns) << c.baud;
        EXPECT_EQ(t.t15_ns, c.t15_ns) << c.baud;
        EXPECT_EQ(t.t35_ns, c.t35_ns) << c.baud;
    }
}
