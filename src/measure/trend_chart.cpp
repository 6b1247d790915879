#include "measure/trend_chart.h"

#include "platform/chart_support.h"
#include "platform/number_format.h"

#include <QMouseEvent>
#include <QScopeGuard>
#include <QToolTip>

#include <cmath>

namespace dpm::measure {

namespace {

bool is_current(int series) {
    return series % 2 == 1;
}

} // namespace

QColor TrendChart::series_color(int series) {
    static const QColor colors[kSeries] = {{255, 0, 0}, {255, 0, 0},   {0, 255, 0},
                                           {0, 255, 0}, {250, 200, 0}, {250, 200, 0}};
    return series >= 0 && series < kSeries ? colors[series] : QColor(Qt::black);
}

TrendChart::TrendChart(TrendData& data, QWidget* parent) : QCustomPlot(parent), data_(data) {
    setObjectName(QStringLiteral("Pego1"));
    setPlottingHint(QCP::phCacheLabels, true);
    setNotAntialiasedElements(QCP::aePlottables); // sharp and cheap lines at full capacity
    setInteractions(QCP::iRangeZoom);
    setSelectionRectMode(QCP::srmZoom);
    axisRect()->setRangeZoomAxes({xAxis});
    // Tick labels: the poll time of the point at the tick.
    xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new platform::LabelTicker(
        [this](double tick) { return data_.label(std::llround(tick)); })));
    for (QCPAxis* axis : {yAxis, yAxis2})
        axis->setTicker(
            QSharedPointer<QCPAxisTicker>(new platform::PatternTicker(QStringLiteral("000.000"))));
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
    // A rubber-band zoom or wheel zoom stops following the newest point.
    connect(selectionRect(), &QCPSelectionRect::accepted, this, [this] { following_ = false; });
    connect(this, &QCustomPlot::mouseWheel, this, [this] { following_ = false; });
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        if (!updating_) rebuild();
    });
    chart_init();
}

void TrendChart::chart_init() {
    for (int k = 0; k < kSeries; ++k) {
        QCPGraph* g = graphs_[static_cast<std::size_t>(k)];
        g->setName(QString::fromLatin1(kSeriesLabels[static_cast<std::size_t>(k)]));
        // Two drawing styles: group A joins the points, group B steps from
        // point to point. Both thin and solid: wide or dashed pens cost a
        // hundred times more to draw over thousands of points.
        g->setPen(QPen(series_color(k), 1));
        g->setLineStyle(style_group_a(k) ? QCPGraph::lsLine : QCPGraph::lsStepLeft);
    }
    following_ = true;
    fit_all();
    rebuild();
    replot(rpQueuedReplot);
}

void TrendChart::set_shown(const std::vector<int>& series) {
    // The legend lists the shown series in their own order, whatever the order of the clicks.
    legend->clearItems();
    for (int k = 0; k < kSeries; ++k) {
        const bool on = std::find(series.begin(), series.end(), k) != series.end();
        graphs_[static_cast<std::size_t>(k)]->setVisible(on);
        if (on) graphs_[static_cast<std::size_t>(k)]->addToLegend();
    }
    if (following_) fit_all();
    rebuild();
    replot(rpQueuedReplot);
}

std::vector<int> TrendChart::shown() const {
    std::vector<int> list;
    for (int k = 0; k < kSeries; ++k)
        if (graphs_[static_cast<std::size_t>(k)]->visible()) list.push_back(k);
    return list;
}

void TrendChart::add_bucket(QCPGraph& graph, int series, qint64 bucket) const {
    const qint64 from = std::max(bucket * bucket_, data_.first_number());
    const qint64 to = std::min((bucket + 1) * bucket_, data_.end_number());
    platform::add_summary_bucket(graph, from, to,
                                 [this, series](qint64 n) { return data_.value(n, series); });
}

qint64 TrendChart::bucket_for(qint64 visible_points) const {
    return platform::summary_bucket(visible_points, axisRect()->width());
}

void TrendChart::rebuild() {
    // What the view spans decides between the points themselves and the summary.
    const qint64 lo =
        std::max(data_.first_number(), static_cast<qint64>(std::floor(xAxis->range().lower)) - 1);
    const qint64 hi =
        std::min(data_.end_number(), static_cast<qint64>(std::ceil(xAxis->range().upper)) + 2);
    bucket_ = bucket_for(hi - lo);
    update_markers(hi - lo);
    const bool summary = bucket_ > 1;
    for (int k = 0; k < kSeries; ++k) {
        QCPGraph& graph = *graphs_[static_cast<std::size_t>(k)];
        graph.data()->clear();
        if (summary) {
            for (qint64 b = data_.first_number() / bucket_; b * bucket_ < data_.end_number(); ++b)
                add_bucket(graph, k, b);
        } else {
            QVector<QCPGraphData> points;
            points.reserve(static_cast<int>(std::max<qint64>(hi - lo, 0)));
            for (qint64 n = lo; n < hi; ++n)
                points.append(QCPGraphData(static_cast<double>(n), data_.value(n, k)));
            graph.data()->set(points, true);
        }
    }
}

void TrendChart::on_point(qint64 number) {
    // While the operator looks at a zoomed part, new points wait for "100%".
    if (!following_) return;
    updating_ = true;
    xAxis->setRange(static_cast<double>(data_.first_number()) - 0.5,
                    static_cast<double>(number) + 0.5);
    updating_ = false;
    if (bucket_for(data_.size()) != bucket_) {
        rebuild();
    } else {
        const bool summary = bucket_ > 1;
        const double first = static_cast<double>(data_.first_number());
        for (int k = 0; k < kSeries; ++k) {
            QCPGraph& graph = *graphs_[static_cast<std::size_t>(k)];
            if (!summary) {
                graph.addData(static_cast<double>(number), data_.value(number, k));
                graph.data()->removeBefore(first);
                continue;
            }
            // Only the newest bucket and, after an eviction, the oldest one change.
            const qint64 last = number / bucket_;
            graph.data()->removeAfter(static_cast<double>(last * bucket_) - 0.5);
            add_bucket(graph, k, last);
            const qint64 oldest = data_.first_number() / bucket_;
            if (oldest != last && data_.first_number() % bucket_ != 0) {
                graph.data()->removeBefore(static_cast<double>((oldest + 1) * bucket_) - 0.5);
                add_bucket(graph, k, oldest);
            } else {
                graph.data()->removeBefore(first);
            }
        }
    }
    update_markers(data_.size());
    // The first point sets the value ranges around itself; later ones widen them.
    if (data_.size() == 1)
        fit_all();
    else
        widen_value_ranges(number);
    replot(rpQueuedReplot);
}

void TrendChart::update_markers(qint64 visible_points) {
    const bool on = visible_points <= platform::kMarkerPoints;
    if (on == markers_shown()) return;
    for (QCPGraph* g : graphs_)
        platform::show_markers(*g, on);
}

bool TrendChart::markers_shown() const {
    return graphs_[0]->scatterStyle().shape() != QCPScatterStyle::ssNone;
}

QString TrendChart::readout(double x) const {
    if (data_.size() == 0) return {};
    const qint64 n =
        std::clamp<qint64>(std::llround(x), data_.first_number(), data_.end_number() - 1);
    QStringList lines{data_.label(n)};
    for (int k = 0; k < kSeries; ++k)
        lines << QStringLiteral("%1 = %2").arg(
            QString::fromLatin1(kSeriesLabels[static_cast<std::size_t>(k)]),
            platform::format_number(data_.value(n, k), QStringLiteral("######0.000")));
    return lines.join(QLatin1Char('\n'));
}

void TrendChart::mouseMoveEvent(QMouseEvent* event) {
    QCustomPlot::mouseMoveEvent(event);
    if (!axisRect()->rect().contains(event->pos())) {
        QToolTip::hideText();
        return;
    }
    const QString text = readout(xAxis->pixelToCoord(event->pos().x()));
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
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
    updating_ = true;
    const auto done = qScopeGuard([this] { updating_ = false; });
    if (data_.size() == 0) {
        xAxis->setRange(0, 10);
        yAxis->setRange(0, 250);
        yAxis2->setRange(0, 10);
        return;
    }
    xAxis->setRange(static_cast<double>(data_.first_number()) - 0.5,
                    static_cast<double>(data_.end_number()) - 0.5);
    // From the data, not from what the graphs hold (a zoomed view holds a part).
    for (QCPAxis* axis : {yAxis, yAxis2}) {
        bool any = false;
        QCPRange all;
        for (int k = 0; k < kSeries; ++k) {
            const QCPGraph* g = graphs_[static_cast<std::size_t>(k)];
            if (!g->visible() || g->valueAxis() != axis) continue;
            for (qint64 n = data_.first_number(); n < data_.end_number(); ++n) {
                const double v = data_.value(n, k);
                all =
                    any ? QCPRange(std::min(all.lower, v), std::max(all.upper, v)) : QCPRange(v, v);
                any = true;
            }
        }
        if (!any) continue;
        const double pad = std::max(all.size() * 0.05, std::max(std::abs(all.upper) * 0.02, 0.01));
        axis->setRange(all.lower - pad, all.upper + pad);
    }
}

} // namespace dpm::measure
