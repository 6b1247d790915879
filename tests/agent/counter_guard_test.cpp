// The energy counters' guard: a read below the last good value is left out
// until enough polls in a row confirm it, a read back up ends the suspicion,
// and what it decided is logged and counted per meter.

#include "agent/counter_guard.h"
#include "quantity_by_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace dpm::agent;

namespace {

using dpm::test::quantity;

// NaN compares unequal even to itself, so the table expects `out` for a NaN read. A NaN in
// `published` would fail the comparison whatever the guard did.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The block index of the total: samples with index 3 get keys ending in `_total`, as the second
// test's expected strings show.
constexpr int kTotal = 3;

} // namespace

// One counter (energy, block total) over a run of polls: what each poll publishes.
TEST(CounterGuard, ACounterReadLowerIsLeftOutUntilConfirmed) {
    using Published = std::vector<std::optional<double>>;
    const std::nullopt_t out = std::nullopt;
    // `reads` and `published` run in step, one entry per poll, so both lists of a row need the
    // same length.
    const struct {
        const char* name;
        // How many low reads in a row make a reset; the confirming read is itself published. With
        // 3, the reads 5000, 0, 0.1, 0.2 leave out 0 and 0.1, then publish 0.2 and log it as the
        // new value.
        int confirm;
        std::vector<double> reads;
        Published published;
        // Totals at the end of the run. A glitch is one suspicion ended by a good read, however
        // many polls it lasted: 4987.66 twice, then 5000.4, counts 1. A suspicion still open after
        // the last read counts as neither.
        long long resets, glitches;
        // Null means that nothing at all may be logged, which also holds for the rows that count a
        // glitch.
        const char* log; // the reset's line, when one
    } cases[] = {
        {"the first poll is taken as read", 3, {5000}, {5000}, 0, 0, nullptr},
        {"the same value again is no step back",
         3,
         {5000, 5000, 5000.5},
         {5000, 5000, 5000.5},
         0,
         0,
         nullptr},
        {"a transient 0 once", 3, {5000, 0, 5000.2}, {5000, out, 5000.2}, 0, 1, nullptr},
        {"a wrong block twice, then right",
         3,
         {5000, 4987.66, 4987.66, 5000.4},
         {5000, out, out, 5000.4},
         0,
         1,
         nullptr},
        {"a real reset, confirmed over three polls",
         3,
         {5000, 0, 0.1, 0.2, 0.3},
         {5000, out, out, 0.2, 0.3},
         1,
         0,
         "m1: energy counter energy_total reset from 5000 to 0.2 Wh, confirmed over 3 polls"},
        {"back up to the last good value ends a run that would have confirmed",
         3,
         {5000, 0, 0, 5000, 0, 0},
         {5000, out, out, 5000, out, out},
         0,
         1,
         nullptr},
        {"a low read lower still starts the count again",
         3,
         {5000, 2000, 0, 0, 0},
         {5000, out, out, out, 0},
         1,
         0,
         "m1: energy counter energy_total reset from 5000 to 0 Wh, confirmed over 3 polls"},
        {"NaN neither confirms nor ends the suspicion",
         3,
         {5000, 0, kNaN, 0, kNaN, 0},
         {5000, out, out, out, out, 0},
         1,
         0,
         "m1: energy counter energy_total reset from 5000 to 0 Wh, confirmed over 3 polls"},
        {"NaN first, then the first number",
         3,
         {kNaN, 12.5, 12.6},
         {out, 12.5, 12.6},
         0,
         0,
         nullptr},
        {"confirm = 1 takes every read",
         1,
         {5000, 10},
         {5000, 10},
         1,
         0,
         "m1: energy counter energy_total reset from 5000 to 10 Wh, confirmed over 1 polls"},
    };
    for (const auto& c : cases) {
        QStringList log;
        // A new guard for each row, so no last good value or count carries over. `log` is declared
        // first because the guard's callback refers to it.
        CounterGuard guard(c.confirm, [&log](const QString& line) { log << line; });
        Published published;
        for (const double read : c.reads) {
            // Voltage goes first and the counter second, so a counter left out shortens the result
            // without moving voltage from index 0.
            const auto kept =
                guard.pass(QStringLiteral("m1"), {{quantity("voltage"), kTotal, 230},
                                                  {quantity("energy"), kTotal, read}});
            // Has to be fatal, as the next line indexes `kept[0]`.
            ASSERT_FALSE(kept.empty()) << c.name;
            EXPECT_EQ(kept[0].quantity, quantity("voltage")) << c.name << ": others pass as read";
            // Two samples mean the energy read was let through; one means it was held back.
            published.push_back(kept.size() == 2 ? std::optional(kept[1].value) : std::nullopt);
        }
        EXPECT_EQ(published, c.published) << c.name;
        EXPECT_EQ(guard.resets(QStringLiteral("m1")), c.resets) << c.name;
        EXPECT_EQ(guard.glitches(QStringLiteral("m1")), c.glitches) << c.name;
        EXPECT_EQ(log, c.log ? QStringList{QString::fromUtf8(c.log)} : QStringList()) << c.name;
    }
}

// Each counter of each block of each meter on its own; a reset of the whole
// meter (all its counters in one poll) counts once.
TEST(CounterGuard, CountersAreKeptApartAndAMetersResetCountsOnce) {
    QStringList log;
    CounterGuard guard(2, [&log](const QString& line) { log << line; });
    // Export stays at 12.34 in each call, so an unchanged counter has to keep passing while its
    // neighbours move or glitch.
    const auto poll = [](double a, double import_total) {
        return std::vector<Sample>{{quantity("energy"), 0, a},
                                   {quantity("energy_import"), 3, import_total},
                                   {quantity("energy_export"), 3, 12.34}};
    };
    const auto values = [](const std::vector<Sample>& samples) {
        std::vector<std::string> out;
        for (const Sample& s : samples)
            out.push_back(s.key().toStdString() + "=" + std::to_string(s.value));
        return out;
    };
    (void)guard.pass(QStringLiteral("m1"), poll(100, 900));
    (void)guard.pass(QStringLiteral("m2"), poll(700, 800));
    // m1's phase A glitches; its import total and m2 go on.
    EXPECT_EQ(values(guard.pass(QStringLiteral("m1"), poll(0, 901))),
              (std::vector<std::string>{"energy_import_total=901.000000",
                                        "energy_export_total=12.340000"}));
    EXPECT_EQ(values(guard.pass(QStringLiteral("m2"), poll(701, 801))).size(), 3u)
        << "m2 knows nothing of m1's low read";
    // 100.5 is above the last good 100, so phase A's suspicion ends here and counts as the one
    // glitch.
    EXPECT_EQ(values(guard.pass(QStringLiteral("m1"), poll(100.5, 902))).size(), 3u);
    EXPECT_EQ(guard.glitches(QStringLiteral("m1")), 1);
    EXPECT_EQ(guard.glitches(QStringLiteral("m2")), 0);

    // m2 is reset: every counter starts again.
    const auto zero = [] {
        return std::vector<Sample>{{quantity("energy"), 0, 0},
                                   {quantity("energy_import"), 3, 0},
                                   {quantity("energy_export"), 3, 0}};
    };
    // With confirm = 2 the first zeros are held back for all three counters, and the second zeros
    // confirm all three at once.
    EXPECT_EQ(guard.pass(QStringLiteral("m2"), zero()).size(), 0u);
    EXPECT_EQ(guard.pass(QStringLiteral("m2"), zero()).size(), 3u);
    EXPECT_EQ(guard.resets(QStringLiteral("m2")), 1) << "one reset of the meter, in one poll";
    // The log has a line per counter, three for this reset, while `resets` counts the meter once.
    // The glitch of m1 added none.
    EXPECT_EQ(log.size(), 3) << log.join(u'\n').toStdString();
    EXPECT_EQ(guard.resets(QStringLiteral("m1")), 0);
    // A meter never passed to the guard reads as 0.
    EXPECT_EQ(guard.resets(QStringLiteral("unknown")), 0);
}
