// The trend chart draws a min/max summary of many points and the points
// themselves when zoomed in, and keeps the newest 60,000.

#include "measure/trend_chart.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dpm::measure;

namespace {
std::array<double, kSeries> point(qint64 n) {
    const double u =
        230 + 5 * std::sin(n * 0.37) + (n % 997 == 0 ? 40 : 0); // rare spikes must survive
    return {u, 4 + std::cos(n * 0.11), u + 1, 4.2, u - 1, 4.4};
}
} // namespace

TEST(TrendChart, SummaryKeepsEveryExtremeAndZoomShowsThePoints) {
    TrendData data;
    TrendChart chart(data);
    chart.resize(1200, 300);
    chart.show();
    for (qint64 n = 0; n < kTrendCapacity + 5000; ++n)
        data.append(QTime(0, 0).addSecs(int(n % 86400)), point(n));
    ASSERT_EQ(data.size(), kTrendCapacity);
    EXPECT_EQ(data.first_number(), 5000);
    EXPECT_GT(chart.bucket(), 1);

    // The summary holds every bucket's extremes, so the drawn range is the data's.
    const auto* g = chart.graph(0);
    EXPECT_LT(g->data()->size(), 4 * chart.axisRect()->width());
    double lo = 1e9, hi = -1e9;
    for (qint64 n = data.first_number(); n < data.end_number(); ++n)
        lo = std::min(lo, data.value(n, 0)), hi = std::max(hi, data.value(n, 0));
    bool found = false;
    const QCPRange drawn = g->getValueRange(found);
    ASSERT_TRUE(found);
    EXPECT_DOUBLE_EQ(drawn.lower, lo);
    EXPECT_DOUBLE_EQ(drawn.upper, hi);
    EXPECT_GE(g->data()->begin()->key, double(data.first_number()))
        << "evicted points are not drawn";
    EXPECT_DOUBLE_EQ((g->data()->end() - 1)->key, double(data.end_number() - 1))
        << "the newest point is drawn";

    // A zoom to 200 points draws them one by one; "100%" goes back to all.
    chart.xAxis->setRange(30000, 30200);
    EXPECT_EQ(chart.bucket(), 1);
    auto it = g->data()->findBegin(30100, false);
    EXPECT_DOUBLE_EQ(it->key, 30100);
    EXPECT_DOUBLE_EQ(it->value, data.value(30100, 0));
    chart.chart_init();
    EXPECT_GT(chart.bucket(), 1);
    EXPECT_TRUE(chart.following());
}

TEST(TrendChart, OnePointIsVisibleAndLabelledOnce) {
    TrendData data;
    TrendChart chart(data);
    chart.resize(800, 300);
    chart.show();
    data.append(QTime(15, 30, 5), point(0));
    EXPECT_TRUE(chart.markers_shown()) << "a single point has no line to draw";
    chart.replot();
    const QVector<double> ticks = chart.xAxis->tickVector();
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
    chart.set_shown({1, 2, 3, 4, 5});
    chart.set_shown({0, 1, 2, 3, 4, 5}); // U1 ticked again last
    ASSERT_EQ(chart.legend->itemCount(), 6);
    for (int k = 0; k < 6; ++k) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(chart.legend->item(k));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->plottable()->name(),
                  QString::fromLatin1(kSeriesLabels[static_cast<std::size_t>(k)]));
    }
    EXPECT_EQ(chart.readout(-3).split(QLatin1Char('\n')),
              (QStringList{"15:30:05", "U1 = 230.100", "I1 = 4.500", "U2 = 231.000", "I2 = 4.250",
                           "U3 = 229.000", "I3 = 4.125"}));
}
