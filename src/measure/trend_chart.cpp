#include "measure/trend_chart.h"

#include "platform/number_format.h"

#include <cmath>

namespace dpm::measure {

namespace {

// Tick labels: the poll time of the point at the tick.
class TimeTicker : public QCPAxisTicker {
public:
    explicit TimeTicker(const TrendData& data) : data_(data) {}

protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        return data_.label(std::llround(tick));
    }

private:
    const TrendData& data_;
};

// Value labels in the chart's pattern "000.000".
class PatternTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        return platform::format_number(tick, QStringLiteral("000.000"));
    }
};

bool is_current(int series) { return series % 2 == 1; }

} // namespace

QColor TrendChart::series_color(int series) {
    static const QColor colors[kSeries] = {{255, 0, 0},   {255, 0, 0},   {0, 255, 0},
                                           {0, 255, 0},   {250, 200, 0}, {250, 200, 0}};
    return series >= 0 && series < kSeries ? colors[series] : QColor(Qt::black);
}

TrendChart::TrendChart(TrendData& data, QWidget* parent) : QCustomPlot(parent), data_(data) {
    setObjectName(QStringLiteral("Pego1"));
    setPlottingHint(QCP::phCacheLabels, true);
    setNotAntialiasedElements(QCP::aePlottables); // sharp and cheap lines at full capacity
    setInteractions(QCP::iRangeZoom);
    setSelectionRectMode(QCP::srmZoom);
    axisRect()->setRangeZoomAxes({xAxis});
    xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TimeTicker(data_)));
    yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new PatternTicker));
    yAxis2->setTicker(QSharedPointer<QCPAxisTicker>(new PatternTicker));
    yAxis->setLabel(QStringLiteral("电压(V)"));
    yAxis2->setLabel(QStringLiteral("电流(A)"));
    yAxis2->setVisible(true);
    legend->setVisible(true);
    legend->setFont(QFont(font().family(), 8));
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

    for (int k = 0; k < kSeries; ++k) {
        QCPGraph* g = addGraph(xAxis, is_current(k) ? yAxis2 : yAxis);
        g->setAdaptiveSampling(true);
        graphs_[static_cast<std::size_t>(k)] = g;
    }
    connect(&data_, &TrendData::point_added, this, &TrendChart::on_point);
    connect(&data_, &TrendData::cleared, this, &TrendChart::reload);
    // A rubber-band zoom or wheel zoom stops following the newest point.
    connect(selectionRect(), &QCPSelectionRect::accepted, this, [this] { following_ = false; });
    connect(this, &QCustomPlot::mouseWheel, this, [this] { following_ = false; });
    chart_init();
    reload();
}

void TrendChart::chart_init() {
    for (int k = 0; k < kSeries; ++k) {
        QCPGraph* g = graphs_[static_cast<std::size_t>(k)];
        g->setName(QString::fromLatin1(kSeriesLabels[static_cast<std::size_t>(k)]));
        // Two drawing styles: group A solid and wide, group B dashed.
        QPen pen(series_color(k));
        pen.setWidthF(style_group_a(k) ? 2.0 : 1.0);
        pen.setStyle(style_group_a(k) ? Qt::SolidLine : Qt::DashLine);
        g->setPen(pen);
        g->setLineStyle(QCPGraph::lsLine);
    }
    following_ = true;
    fit_all();
    replot(rpQueuedReplot);
}

void TrendChart::set_shown(const std::vector<int>& series) {
    for (int k = 0; k < kSeries; ++k) {
        const bool on = std::find(series.begin(), series.end(), k) != series.end();
        graphs_[static_cast<std::size_t>(k)]->setVisible(on);
        if (on) graphs_[static_cast<std::size_t>(k)]->addToLegend();
        else graphs_[static_cast<std::size_t>(k)]->removeFromLegend();
    }
    if (following_) fit_all();
    replot(rpQueuedReplot);
}

std::vector<int> TrendChart::shown() const {
    std::vector<int> list;
    for (int k = 0; k < kSeries; ++k)
        if (graphs_[static_cast<std::size_t>(k)]->visible()) list.push_back(k);
    return list;
}

void TrendChart::reload() {
    for (int k = 0; k < kSeries; ++k) {
        QVector<QCPGraphData> points;
        points.reserve(data_.size());
        for (qint64 n = data_.first_number(); n < data_.end_number(); ++n)
            points.append(QCPGraphData(static_cast<double>(n), data_.value(n, k)));
        graphs_[static_cast<std::size_t>(k)]->data()->set(points, true);
    }
    fit_all();
    replot(rpQueuedReplot);
}

void TrendChart::on_point(qint64 number) {
    for (int k = 0; k < kSeries; ++k) {
        auto& graph = *graphs_[static_cast<std::size_t>(k)];
        graph.addData(static_cast<double>(number), data_.value(number, k));
        // Beyond the capacity the oldest point goes (cheap: the container shifts its start).
        graph.data()->removeBefore(static_cast<double>(data_.first_number()));
    }
    if (following_) {
        xAxis->setRange(static_cast<double>(data_.first_number()) - 0.5, static_cast<double>(number) + 0.5);
        widen_value_ranges(number);
    }
    replot(rpQueuedReplot);
}

void TrendChart::widen_value_ranges(qint64 number) {
    // Only widens, so a point costs the same however many there are.
    for (QCPAxis* axis : {yAxis, yAxis2}) {
        QCPRange r = axis->range();
        bool changed = false;
        for (int k = 0; k < kSeries; ++k) {
            const QCPGraph* g = graphs_[static_cast<std::size_t>(k)];
            if (!g->visible() || g->valueAxis() != axis) continue;
            const double v = data_.value(number, k);
            const double pad = std::max(std::abs(v) * 0.02, 0.01);
            if (v - pad < r.lower) r.lower = v - pad, changed = true;
            if (v + pad > r.upper) r.upper = v + pad, changed = true;
        }
        if (changed) axis->setRange(r);
    }
}

void TrendChart::fit_all() {
    if (data_.size() == 0) {
        xAxis->setRange(0, 10);
        yAxis->setRange(0, 250);
        yAxis2->setRange(0, 10);
        return;
    }
    xAxis->setRange(static_cast<double>(data_.first_number()) - 0.5, static_cast<double>(data_.end_number()) - 0.5);
    for (QCPAxis* axis : {yAxis, yAxis2}) {
        bool any = false;
        QCPRange all;
        for (int k = 0; k < kSeries; ++k) {
            const QCPGraph* g = graphs_[static_cast<std::size_t>(k)];
            if (!g->visible() || g->valueAxis() != axis) continue;
            bool found = false;
            const QCPRange r = g->getValueRange(found);
            if (!found) continue;
            all = any ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper)) : r;
            any = true;
        }
        if (!any) continue;
        const double pad = std::max(all.size() * 0.05, std::max(std::abs(all.upper) * 0.02, 0.01));
        axis->setRange(all.lower - pad, all.upper + pad);
    }
}

} // namespace dpm::measure
