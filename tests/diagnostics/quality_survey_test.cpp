// The power-quality survey over generated journals: per limit the intervals
// outside it (N1 of the share rule, N2 of the 100 % band) and where each
// limit turns from passing to failing; intervals with more than half of their
// polls missing left out of every figure; the 95th percentile by nearest rank.

#include "diagnostics/journal_quality.h"
#include "diagnostics/quality_survey.h"
#include "support/journal_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace dpm::diagnostics;
using dpm::test::journal_line;

namespace {

// One poll: the three phase voltages at `u`, frequency `f`, THD-U 3 %.
QByteArray poll(const QDateTime& at, double u, double f = 50) {
    QByteArray lines;
    for (const char* sheet : {"A相数据", "B相数据", "C相数据"})
        lines += journal_line(QString::fromUtf8(sheet), at, u, f, 3);
    return lines + journal_line(QStringLiteral("平均数据"), at, u, f, 3);
}

const SurveyQuantity& quantity(const SurveyResult& r, const QString& name) {
    for (const SurveyQuantity& q : r.quantities)
        if (q.quantity == name) return q;
    ADD_FAILURE() << "no " << name.toStdString();
    static const SurveyQuantity none;
    return none;
}

// The one meter's survey over `files`.
SurveyResult survey_of(const QStringList& files) {
    const auto meters = journal_quality(files, 230, QTimeZone::utc());
    EXPECT_TRUE(meters && meters->size() == 1) << (meters ? "" : meters.error().toStdString());
    return meters && !meters->empty() ? meters->front().survey : SurveyResult{};
}

} // namespace

TEST(QualitySurvey, EachLimitCountsTheIntervalsOutsideItsBand) {
    // Intervals of the week (0..1007) that differ from 230 V, 50 Hz.
    using Changes = std::map<int, double>;
    const auto spread = [](int count, double value) { // every 19th interval from the first
        Changes c;
        for (int k = 0; k < count; ++k)
            c[19 * k] = value;
        return c;
    };
    const auto with = [](Changes c, int at, double value) {
        c[at] = value;
        return c;
    };
    const struct {
        const char* name;
        Changes voltage, frequency;
        const char* quantity;
        int n1, n2;
        bool share_passes, all_passes;
    } cases[] = {
        // +10.9 % is beyond the +10 % that both bands end at, so all 13 are outside both.
        {"12 at +10.9 % and one at -17 %",
         with(spread(12, 255.07), 500, 190.9),
         {},
         "A相电压",
         13,
         13,
         true,
         false},
        {"12 at -10.9 % and one at -17 %",
         with(spread(12, 204.93), 500, 190.9),
         {},
         "B相电压",
         13,
         1,
         true,
         false},
        {"50 at -10.9 %: 4.96 % outside", spread(50, 204.93), {}, "C相电压", 50, 0, true, true},
        {"51 at -10.9 %: 5.06 % outside", spread(51, 204.93), {}, "C相电压", 51, 0, false, true},
        {"at the bands' edges",
         with(with(spread(20, 207), 1, 253), 3, 195.5),
         {},
         "A相电压",
         1,
         0,
         true,
         true},
        {"5 at 49.4 Hz: 0.50 % outside", {}, spread(5, 49.4), "频率", 5, 0, true, true},
        {"6 at 49.4 Hz: 0.60 % outside", {}, spread(6, 49.4), "频率", 6, 0, false, true},
        {"one at 46.9 Hz", {}, spread(1, 46.9), "频率", 1, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QStringList files;
        for (int day = 0; day < 7; ++day)
            files << dpm::test::write_journal_day(
                dir.path(), QDate(2026, 3, 2).addDays(day), [&](int n, const QDateTime& at) {
                    const int interval = day * 144 + n / 5; // a poll every two minutes
                    const auto u = c.voltage.find(interval), f = c.frequency.find(interval);
                    return poll(at, u != c.voltage.end() ? u->second : 230,
                                f != c.frequency.end() ? f->second : 50);
                });
        const SurveyResult r = survey_of(files);
        EXPECT_EQ(r.period, 1008);
        EXPECT_EQ(r.valid, 1008);
        const SurveyQuantity& q = quantity(r, QString::fromUtf8(c.quantity));
        EXPECT_EQ(q.n, 1008);
        EXPECT_EQ(q.share.outside, c.n1);
        ASSERT_TRUE(q.all.has_value());
        EXPECT_EQ(q.all->outside, c.n2);
        EXPECT_EQ(q.share.passes(q.n), c.share_passes);
        EXPECT_EQ(q.all->passes(q.n), c.all_passes);
        EXPECT_EQ(r.passes(), c.share_passes && c.all_passes);
    }
}

TEST(QualitySurvey, IntervalsMissingMoreThanHalfTheirPollsAreLeftOut) {
    // One day; the polls from 10:00 to 11:00 are at 255 V, beyond both bands:
    // each interval of that hour counted shows in N1.
    const struct {
        const char* name;
        int step;                      // seconds between polls
        QTime gap_from, gap_to;        // no poll in [from, to)
        int valid, short_of_polls, n1; // of 144 intervals
    } cases[] = {
        {"30 minutes on the intervals' bounds", 120, QTime(10, 0), QTime(10, 30), 141, 0, 3},
        {"30 minutes across them: 10:30's two polls are too few", 120, QTime(10, 5), QTime(10, 35),
         141, 1, 3},
        {"five minutes of polls left: half missing still counts", 60, QTime(10, 0), QTime(10, 5),
         144, 0, 6},
        {"four minutes of polls left", 60, QTime(10, 0), QTime(10, 6), 143, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dpm::test::write_journal_day(
            dir.path(), QDate(2026, 3, 2),
            [&](int, const QDateTime& at) {
                const QTime t = at.time();
                if (t >= c.gap_from && t < c.gap_to) return QByteArray();
                return poll(at, t.hour() == 10 ? 255 : 230);
            },
            {}, QTimeZone::utc(), c.step);
        const SurveyResult r = survey_of({file});
        EXPECT_EQ(r.period, 144);
        EXPECT_EQ(r.poll_seconds, c.step);
        EXPECT_EQ(r.valid, c.valid);
        EXPECT_EQ(r.invalid(), 144 - c.valid);
        EXPECT_EQ(r.short_of_polls, c.short_of_polls);
        EXPECT_DOUBLE_EQ(r.coverage(), c.valid / 144.0);
        const SurveyQuantity& u = quantity(r, QStringLiteral("A相电压"));
        EXPECT_EQ(u.n, c.valid) << "the shares are of the valid intervals";
        EXPECT_EQ(u.share.outside, c.n1);
        EXPECT_EQ(u.all->outside, c.n1);
    }
}

TEST(QualitySurvey, ThePercentileIsTheMeanAtTheNearestRank) {
    const struct {
        std::vector<double> means; // one interval each, in this order
        double p95;
    } cases[] = {
        {{231}, 231},
        {{240, 239, 238, 237, 236, 235, 234, 233, 232, 231}, 240}, // rank ⌈9.5⌉ = 10
        {{221, 222, 223, 224, 225, 226, 227, 228, 229, 230,
          231, 232, 233, 234, 235, 236, 237, 238, 239, 240},
         239}, // rank 19 of 20
        {std::vector<double>(19, 230.0), 230},
    };
    for (const auto& c : cases) {
        QualitySurvey survey;
        qint64 at = 1'772'409'600; // 2026-03-02 00:00 UTC
        for (const double u : c.means) {
            survey.add({at, at, {u, u, u}, {3, 3, 3}, 50});
            at += kSurveyIntervalSeconds;
        }
        const SurveyResult r = survey.result(230, 0);
        const SurveyQuantity& q = quantity(r, QStringLiteral("A相电压"));
        ASSERT_EQ(q.n, static_cast<int>(c.means.size())) << "one poll an interval stands for it";
        EXPECT_DOUBLE_EQ(q.p95, c.p95);
        EXPECT_DOUBLE_EQ(q.min, *std::min_element(c.means.begin(), c.means.end()));
        EXPECT_DOUBLE_EQ(q.max, *std::max_element(c.means.begin(), c.means.end()));
    }
}
