#include "measure/trend_chart.h"

#include "measure/trend_time_ticker.h"
#include "platform/chart_support.h"
#include "platform/number_format.h"

#include <QMouseEvent>
#include <QScopeGuard>
#include <QToolTip>

#include <algorithm>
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
    // Tick labels: the poll time of the point at the tick, each once.
    xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TrendTimeTicker(data_)));
    for (QCPAxis* axis : {yAxis, yAxis2})
        axis->setTicker(
            QSharedPointer<QCPAxisTicker>(new platform::PatternTicker(QStringLiteral("000.000"))));
    yAxis->setLabel(tr("电压(V)"));
    yAxis2->setLabel(tr("电流(A)"));
    yAxis2->setVisible(true);
    legend->setVisible(true);
    legend->setFont(QFont(font().family(), 8));
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

    for (int k = 0; k < kSeries; ++k) {
        QCPGraph* g = addGraph(xAxis, is_current(k) ? yAxis2 : yAxis);
        g->setAdaptiveSampling(true);
        graphs_[static_cast<std::size_t>(k)] = g;
    }
    addLayer(QStringLiteral("ends"), layer(QStringLiteral("main")), limAbove);
    ends_layer_ = layer(QStringLiteral("ends"));
    for (int k = 0; k < kSeries; ++k) {
        QCPGraph* g = addGraph(xAxis, is_current(k) ? yAxis2 : yAxis);
        g->removeFromLegend();
        g->setLayer(ends_layer_);
        g->setLineStyle(QCPGraph::lsLine);
        ends_[static_cast<std::size_t>(k)] = g;
    }
    connect(&data_, &TrendData::point_added, this, &TrendChart::on_point);
    // Any range not set by the chart itself (a rubber band, the wheel) is the
    // operator's view: new points wait for "100%".
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        if (updating_) return;
        following_ = false;
        rebuild();
    });
    chart_init();
}

void TrendChart::chart_init() {
    for (int k = 0; k < kSeries; ++k) {
        // Thin and solid: wide or dashed pens cost a hundred times more to
        // draw over thousands of points.
        const QPen pen(series_color(k), 1);
        graphs_[static_cast<std::size_t>(k)]->setName(
            QString::fromLatin1(kSeriesLabels[static_cast<std::size_t>(k)]));
        graphs_[static_cast<std::size_t>(k)]->setPen(pen);
        ends_[static_cast<std::size_t>(k)]->setPen(pen);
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
        ends_[static_cast<std::size_t>(k)]->setVisible(on);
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

void TrendChart::add_bucket(QVector<QCPGraphData>& out, int series, qint64 bucket,
                            bool ends) const {
    const qint64 from = std::max(bucket * bucket_, data_.first_number());
    const qint64 to = std::min((bucket + 1) * bucket_, data_.end_number());
    platform::add_summary_bucket(out, from, to, ends,
                                 [this, series](qint64 n) { return data_.value(n, series); });
}

qint64 TrendChart::bucket_for(qint64 visible_points) const {
    return platform::summary_bucket(visible_points, axisRect()->width());
}

QCPRange TrendChart::following_range() const {
    const qint64 bucket = bucket_for(data_.size());
    const qint64 first = data_.first_number() / bucket * bucket;
    const qint64 end = ((data_.end_number() - 1) / bucket + 1) * bucket;
    return {static_cast<double>(first) - 0.5, static_cast<double>(end) - 0.5};
}

void TrendChart::set_x_range(const QCPRange& range) {
    updating_ = true;
    xAxis->setRange(range);
    updating_ = false;
}

void TrendChart::rebuild() {
    // What the view spans decides between the points themselves and the summary.
    const qint64 lo =
        std::max(data_.first_number(), static_cast<qint64>(std::floor(xAxis->range().lower)) - 1);
    const qint64 hi =
        std::min(data_.end_number(), static_cast<qint64>(std::ceil(xAxis->range().upper)) + 2);
    const qint64 visible = following_ ? data_.size() : hi - lo;
    bucket_ = bucket_for(visible);
    update_markers(visible);
    const bool summary = bucket_ > 1;
    tail_bucket_ = data_.first_number() / bucket_;
    head_bucket_ = std::max<qint64>(data_.end_number() - 1, 0) / bucket_;
    tail_first_ = -1;
    // A layer of its own costs a buffer to fill and lay over the others at
    // every whole replot: only a summary, whose ends change alone, is worth it.
    const auto mode = summary ? QCPLayer::lmBuffered : QCPLayer::lmLogical;
    if (ends_layer_->mode() != mode) ends_layer_->setMode(mode);
    for (int k = 0; k < kSeries; ++k) {
        QCPGraph& graph = *graphs_[static_cast<std::size_t>(k)];
        // A summary is strokes from min to max: a step between them would only add vertices.
        graph.setLineStyle(summary || style_group_a(k) ? QCPGraph::lsLine : QCPGraph::lsStepLeft);
        ends_[static_cast<std::size_t>(k)]->data()->clear();
        QVector<QCPGraphData> points;
        if (summary) {
            for (qint64 b = tail_bucket_ + 1; b < head_bucket_; ++b)
                add_bucket(points, k, b, false);
        } else {
            points.reserve(static_cast<int>(std::max<qint64>(hi - lo, 0)));
            for (qint64 n = lo; n < hi; ++n)
                points.append(QCPGraphData(static_cast<double>(n), data_.value(n, k)));
        }
        graph.data()->set(points, true);
    }
    if (summary) fill_ends();
}

void TrendChart::fill_ends() {
    // While one bucket holds everything, its points still come in.
    const bool tail_kept = tail_first_ == data_.first_number() && head_bucket_ != tail_bucket_;
    tail_first_ = data_.first_number();
    for (int k = 0; k < kSeries; ++k) {
        auto& tail = tail_[static_cast<std::size_t>(k)];
        if (!tail_kept) {
            tail.clear();
            add_bucket(tail, k, tail_bucket_, true);
        }
        QVector<QCPGraphData> points = tail;
        if (head_bucket_ != tail_bucket_) {
            // Joined to the settled line at both of its ends, with a gap (NaN) between.
            const auto& settled = *graphs_[static_cast<std::size_t>(k)]->data();
            if (!settled.isEmpty()) {
                const QCPGraphData first = *settled.constBegin();
                const QCPGraphData last = *(settled.constEnd() - 1);
                points.append(first);
                if (last.key > first.key) {
                    points.append(QCPGraphData((first.key + last.key) / 2, qQNaN()));
                    points.append(last);
                }
            }
            add_bucket(points, k, head_bucket_, true);
        }
        ends_[static_cast<std::size_t>(k)]->data()->set(points, true);
    }
}

QVector<QCPGraphData> TrendChart::drawn(int series) const {
    QVector<QCPGraphData> points;
    for (const QCPGraph* g :
         {graphs_[static_cast<std::size_t>(series)], ends_[static_cast<std::size_t>(series)]})
        for (const QCPGraphData& p : *g->data())
            if (!std::isnan(p.value)) points.append(p);
    std::sort(points.begin(), points.end(), qcpLessThanSortKey<QCPGraphData>);
    points.erase(
        std::unique(points.begin(), points.end(),
                    [](const QCPGraphData& a, const QCPGraphData& b) { return a.key == b.key; }),
        points.end());
    return points;
}

void TrendChart::on_point(qint64 number) {
    // While the operator looks at a zoomed part, new points wait for "100%".
    if (!following_) return;
    bool whole = true; // false: only the ends layer changed
    if (bucket_for(data_.size()) != bucket_) {
        set_x_range(following_range());
        rebuild();
    } else if (bucket_ == 1) {
        const double first = static_cast<double>(data_.first_number());
        for (int k = 0; k < kSeries; ++k) {
            QCPGraph& graph = *graphs_[static_cast<std::size_t>(k)];
            graph.addData(static_cast<double>(number), data_.value(number, k));
            graph.data()->removeBefore(first);
        }
        set_x_range(following_range());
    } else {
        const qint64 tail = data_.first_number() / bucket_;
        const qint64 head = number / bucket_;
        if (tail != tail_bucket_ || head != head_bucket_) {
            // Buckets settle at the head and leave at the tail; the range moves by one.
            for (int k = 0; k < kSeries; ++k) {
                QCPGraph& graph = *graphs_[static_cast<std::size_t>(k)];
                graph.data()->removeBefore(static_cast<double>((tail + 1) * bucket_) - 0.5);
                QVector<QCPGraphData> settled;
                for (qint64 b = std::max(head_bucket_, tail + 1); b < head; ++b)
                    add_bucket(settled, k, b, false);
                graph.data()->add(settled, true);
            }
            tail_bucket_ = tail;
            head_bucket_ = head;
            set_x_range(following_range());
        } else {
            whole = false;
        }
        fill_ends();
    }
    update_markers(data_.size());
    // The first point sets the value ranges around itself; later ones widen them.
    if (data_.size() == 1)
        fit_all();
    else if (widen_value_ranges(number))
        whole = true;
    if (whole)
        replot(rpQueuedReplot);
    else
        render_ends();
}

void TrendChart::render_ends() {
    if (ends_render_queued_) return;
    ends_render_queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            ends_render_queued_ = false;
            // A whole replot on its way draws the ends too.
            if (!mReplotQueued) ends_layer_->replot();
        },
        Qt::QueuedConnection);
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

bool TrendChart::widen_value_ranges(qint64 number) {
    // Only widens, so a point costs the same however many there are.
    bool widened = false;
    for (QCPAxis* axis : {yAxis, yAxis2}) {
        QCPRange r = axis->range();
        bool changed = false;
        for (int k = 0; k < kSeries; ++k) {
            const QCPGraph* g = graphs_[static_cast<std::size_t>(k)];
            if (!g->visible() || g->valueAxis() != axis) continue;
            const double v = data_.value(number, k);
            const double pad = std::max(std::abs(v) * 0.02, 0.01);
            // Only a point outside the range widens it, by a margin: one at the
            // edge of the margin fit_all left must not nudge it every poll.
            if (v < r.lower) r.lower = v - pad, changed = true;
            if (v > r.upper) r.upper = v + pad, changed = true;
        }
        if (changed) axis->setRange(r);
        widened = widened || changed;
    }
    return widened;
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
    xAxis->setRange(following_range());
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
