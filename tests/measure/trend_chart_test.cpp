// The trend chart draws a min/max summary of many points and the points
// themselves when zoomed in, and keeps the newest 60,000.

#include "measure/trend_chart.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

using namespace dpm::measure;

namespace {
// Feeds synthetic points into a bounded trend store and checks what a chart attached to it draws,
// labels and reads out. The tests only append to the store; the chart follows by itself,
// summarising points in buckets when there are many and drawing them singly when the bucket is 1.
// Axis labels and whole redraws are looked at only after a replot or after pending events have
// run, because the chart updates them then. Sizes are set before anything is measured, as the
// amount drawn is judged against the plot's width.
std::array<double, kSeries> point(qint64 n) {
    // The base swings between 225 and 235, and every 997th point is lifted by 40 for that point
    // alone. A summary that skipped points would lose such a spike.
    const double u =
        230 + 5 * std::sin(n * 0.37) + (n % 997 == 0 ? 40 : 0); // rare spikes must survive
    // Voltage and current alternate in the order U1, I1, U2, I2, U3, I3, so series 0 is the one
    // with the sine and the spikes.
    return {u, 4 + std::cos(n * 0.11), u + 1, 4.2, u - 1, 4.4};
}
} // namespace

TEST(TrendChart, SummaryKeepsEveryExtremeAndZoomShowsThePoints) {
    TrendData data;
    TrendChart chart(data);
    chart.resize(1200, 300);
    chart.show();
    // The 5000 extra points push out numbers 0 to 4999, so eviction is covered along with the
    // summary.
    for (qint64 n = 0; n < kTrendCapacity + 5000; ++n)
        data.append(QTime(0, 0).addSecs(int(n % 86400)), point(n));
    ASSERT_EQ(data.size(), kTrendCapacity);
    EXPECT_EQ(data.first_number(), 5000);
    EXPECT_GT(chart.bucket(), 1);

    // The summary holds every bucket's extremes, so the drawn range is the data's.
    const QVector<QCPGraphData> drawn = chart.drawn(0);
    // Fewer than two drawn points per pixel of plot width shows that the data were really
    // condensed.
    EXPECT_LT(drawn.size(), 2 * chart.axisRect()->width());
    // The start values lie far outside the data, so the first point replaces both.
    double lo = 1e9, hi = -1e9;
    for (qint64 n = data.first_number(); n < data.end_number(); ++n)
        lo = std::min(lo, data.value(n, 0)), hi = std::max(hi, data.value(n, 0));
    const auto [least, most] = std::minmax_element(
        drawn.begin(), drawn.end(), [](auto& a, auto& b) { return a.value < b.value; });
    EXPECT_DOUBLE_EQ(least->value, lo);
    EXPECT_DOUBLE_EQ(most->value, hi);
    EXPECT_DOUBLE_EQ(drawn.front().key, double(data.first_number()))
        << "the oldest point held is drawn, no evicted one";
    // The end number is exclusive, so the newest point sits one below it.
    EXPECT_DOUBLE_EQ(drawn.back().key, double(data.end_number() - 1))
        << "the newest point is drawn";
    EXPECT_DOUBLE_EQ(drawn.back().value, data.value(data.end_number() - 1, 0));

    // A zoom to 200 points draws them one by one; "100%" goes back to all.
    chart.xAxis->setRange(30000, 30200);
    EXPECT_EQ(chart.bucket(), 1);
    const auto* g = chart.graph(0);
    // Passing false asks for the first point at or after the key. With the default, the search
    // would step back to the point before it.
    auto it = g->data()->findBegin(30100, false);
    EXPECT_DOUBLE_EQ(it->key, 30100);
    EXPECT_DOUBLE_EQ(it->value, data.value(30100, 0));
    // This returns to the full range, and the chart follows new points again.
    chart.chart_init();
    EXPECT_GT(chart.bucket(), 1);
    EXPECT_TRUE(chart.following());
}

// Polls at full capacity: a point within a bucket leaves the axes and the
// settled buckets alone (no whole replot), the range moves by whole buckets,
// and what is drawn stays what a chart drawn afresh from the data shows.
TEST(TrendChart, APointRedrawsOnlyTheEndsAndDrawsWhatAFreshChartWould) {
    TrendData data(6000); // a small capacity summarised the same way, for speed
    TrendChart chart(data);
    chart.resize(1200, 300);
    chart.show();
    for (qint64 n = 0; n < data.capacity() + 1000; ++n)
        data.append(QTime(0, 0).addSecs(int(n % 86400)), point(n));
    // The replot left over from filling is flushed before the spy is attached, so that it is not
    // counted.
    chart.replot();
    QCoreApplication::processEvents();
    QSignalSpy whole(&chart, &QCustomPlot::afterReplot);
    const qint64 bucket = chart.bucket();
    ASSERT_GT(bucket, 1);
    // The store is full, so each append also evicts a point, and both ends of the range move over
    // three buckets.
    for (qint64 n = 0; n < 3 * bucket; ++n) {
        const QCPRange before = chart.xAxis->range();
        const int replots = whole.count();
        // The end number is read before the append, so the new point gets the values that belong
        // to its own number.
        data.append(QTime(0, 0), point(data.end_number()));
        // Queued redraws run here; without this the counts and the range would be compared too
        // early.
        QCoreApplication::processEvents();
        const QCPRange after = chart.xAxis->range();
        if (after == before) {
            EXPECT_EQ(whole.count(), replots) << "point " << n << " replotted everything";
        } else {
            // The upper limit lies half a point below a bucket boundary. With buckets of 10, an
            // upper limit of 7009.5 gives 7010, whose remainder is 0.
            EXPECT_EQ(std::fmod(after.upper + 0.5, double(bucket)), 0) << "whole buckets";
            EXPECT_EQ(whole.count(), replots + 1);
        }
        // The newest value must be drawn after every append, also when nothing was replotted as a
        // whole.
        EXPECT_DOUBLE_EQ(chart.drawn(1).back().value, data.value(data.end_number() - 1, 1));
    }
    // 3 × bucket consecutive numbers cross three bucket boundaries at the head. The tail moves at
    // the same pace but may cross its own boundaries at other points, which adds about three more
    // changes.
    EXPECT_GE(whole.count(), 3) << "the range moved at each new head bucket";
    EXPECT_LE(whole.count(), 7) << "and at each bucket leaving the tail, no more";

    TrendChart fresh(data);
    fresh.resize(1200, 300);
    fresh.show();
    fresh.chart_init();
    // Buckets of different sizes would make the comparison point by point meaningless, so the test
    // stops here if they differ.
    ASSERT_EQ(fresh.bucket(), bucket);
    EXPECT_EQ(fresh.xAxis->range(), chart.xAxis->range());
    for (int k = 0; k < kSeries; ++k) {
        const auto mine = chart.drawn(k), theirs = fresh.drawn(k);
        ASSERT_EQ(mine.size(), theirs.size()) << "series " << k;
        for (int i = 0; i < mine.size(); ++i) {
            // Keys and values are compared exactly, as both charts take them from the same stored
            // points.
            EXPECT_EQ(mine[i].key, theirs[i].key);
            EXPECT_EQ(mine[i].value, theirs[i].value);
        }
    }
}

TEST(TrendChart, OnePointIsVisibleAndLabelledOnce) {
    TrendData data;
    TrendChart chart(data);
    chart.resize(800, 300);
    chart.show();
    data.append(QTime(15, 30, 5), point(0));
    EXPECT_TRUE(chart.markers_shown()) << "a single point has no line to draw";
    // Ticks and their labels are rebuilt by a replot, so they are read only after one.
    chart.replot();
    const QVector<double> ticks = chart.xAxis->tickVector();
    // An axis this wide has room for many ticks, but only the one that stands for a point may
    // appear.
    ASSERT_EQ(ticks.size(), 1);
    EXPECT_DOUBLE_EQ(ticks[0], 0);
    EXPECT_EQ(chart.xAxis->tickVectorLabels(), QVector<QString>{QStringLiteral("15:30:05")});

    data.append(QTime(15, 30, 6), point(1));
    chart.replot();
    EXPECT_EQ(chart.xAxis->tickVectorLabels(),
              (QVector<QString>{QStringLiteral("15:30:05"), QStringLiteral("15:30:06")}));
    for (qint64 n = 2; n < 100; ++n)
        data.append(QTime(15, 30, 5).addSecs(int(n)), point(n));
    EXPECT_FALSE(chart.markers_shown()) << "many points: lines only";
}

TEST(TrendChart, LegendKeepsTheSeriesOrderAndTheReadoutNamesThePoint) {
    TrendData data;
    TrendChart chart(data);
    data.append(QTime(15, 30, 5), {230.1, 4.5, 231, 4.25, 229, 4.125});
    // Leaving out series 0 and then bringing it back would put U1 last if the legend simply
    // appended it.
    chart.set_shown({1, 2, 3, 4, 5});
    chart.set_shown({0, 1, 2, 3, 4, 5}); // U1 ticked again last
    ASSERT_EQ(chart.legend->itemCount(), 6);
    for (int k = 0; k < 6; ++k) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(chart.legend->item(k));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->plottable()->name(),
                  QString::fromLatin1(kSeriesLabels[static_cast<std::size_t>(k)]));
    }
    // The key -3 lies before the only point, number 0, and the readout falls back to that point.
    // Values are shown with three decimals.
    EXPECT_EQ(chart.readout(-3).split(QLatin1Char('\n')),
              (QStringList{"15:30:05", "U1 = 230.100", "I1 = 4.500", "U2 = 231.000", "I2 = 4.250",
                           "U3 = 229.000", "I3 = 4.125"}));
}

// Polls 0.1 s apart share their label, the time to the second: however far
// the chart is zoomed, each label is shown once, on the first point of its
// second, so the axis reads as a clock. A view within one second shows its
// label once.
TEST(TrendChart, TimeLabelsAreDistinctAtFastPollingWhateverTheZoom) {
    TrendData data;
    TrendChart chart(data);
    chart.resize(1200, 300);
    chart.show();
    const QTime start(15, 30, 0);
    for (qint64 n = 0; n < 3000; ++n)
        data.append(start.addMSecs(int(n * 100)), point(n));
    const struct {
        double from, to;
        int at_least;
    } views[] = {{30, 50, 2},  {0, 99, 5},  {1000, 1300, 3}, {100, 1100, 3},
                 {0, 2999, 3}, {25, 57, 3}, {31, 38, 1}};
    for (const auto& v : views) {
        chart.xAxis->setRange(v.from, v.to);
        chart.replot();
        const QVector<double> ticks = chart.xAxis->tickVector();
        const QVector<QString> labels = chart.xAxis->tickVectorLabels();
        const std::string view =
            std::to_string(v.from) + ".." + std::to_string(v.to) + ": " +
            QStringList(labels.begin(), labels.end()).join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(ticks.size(), labels.size()) << view;
        EXPECT_GE(labels.size(), v.at_least) << view;
        const QSet<QString> distinct(labels.begin(), labels.end());
        EXPECT_EQ(distinct.size(), labels.size()) << view;
        for (int i = 0; i < ticks.size(); ++i) {
            const qint64 n = std::llround(ticks[i]);
            EXPECT_DOUBLE_EQ(ticks[i], double(n)) << view << ": on a point";
            EXPECT_EQ(labels[i], data.label(n)) << view << ": the point's own time";
            if (ticks.size() > 1)
                EXPECT_NE(data.label(n - 1), labels[i])
                    << view << ": the first point of its second";
        }
    }
}
