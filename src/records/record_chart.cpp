/*
 * Draws nine curves, three quantities for each of three phases, and turns pointer positions back
 * into record numbers. Curve k stands for phase k / 3 and quantity k % 3, and its colour, caption,
 * pen style and table cells all follow from that split. chart_init and re_chart replace the data
 * and set points_ before calling zoom_reset, which takes the x range from it. The mouse handlers
 * only emit signals; acting on a selection is left to the receiver.
 */
#include "records/record_chart.h"

#include "platform/chart_support.h"
#include "records/record_table.h"

#include <cmath>

namespace dpm::records {

namespace {
// Read-out and selection work over every record, not only the first 309 or
// 15,000: a longer download is as readable as a short one.
constexpr double kNoLimit = 1e12;

// Within a phase the three curves share a style; the phases differ.
QPen curve_pen(int k) {
    const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine};
    return QPen(RecordChart::curve_color(k), 1, styles[k / 3]);
}
} // namespace

QColor RecordChart::curve_color(int k) {
    switch (k % 3) {
    case 0:
        return {255, 255, 0};
    case 1:
        return {0, 255, 0};
    default:
        return {255, 0, 0};
    }
}

// Curve 5 is "P2:": 5 % 3 picks P, and 5 / 3 + 1 gives phase 2.
QString RecordChart::curve_caption(int k) {
    const char* quantity[] = {"U", "I", "P"};
    return QString::fromLatin1(quantity[k % 3]) + QString::number(k / 3 + 1) + QLatin1Char(':');
}

RecordChart::RecordChart(QWidget* parent) : QCustomPlot(parent) {
    setObjectName(QStringLiteral("Pego1"));
    setBackground(QColor(32, 32, 32)); // yellow curves need a dark ground
    for (QCPAxis* a : {xAxis, yAxis}) {
        a->setBasePen(QPen(Qt::lightGray));
        a->setTickPen(QPen(Qt::lightGray));
        a->setSubTickPen(QPen(Qt::gray));
        a->setTickLabelColor(Qt::lightGray);
        a->grid()->setPen(QPen(QColor(80, 80, 80), 1, Qt::DotLine));
    }
    setNotAntialiasedElements(QCP::aePlottables);
    setInteractions(QCP::iRangeZoom);
    setSelectionRectMode(QCP::srmZoom);
    // The wheel and the dragged rectangle both zoom just the axes named here, so the value scale
    // stays put.
    axisRect()->setRangeZoomAxes({xAxis});
    yAxis->setTicker(
        QSharedPointer<QCPAxisTicker>(new platform::PatternTicker(QStringLiteral("000.000"))));
    xAxis->setTicker(QSharedPointer<QCPAxisTicker>(
        new platform::LabelTicker([](double x) { return QString::number(std::llround(x)); })));
    // The plot owns the graphs; graphs_ keeps plain pointers, which chart_init needs filled.
    for (int k = 0; k < kCurves; ++k) {
        graphs_[static_cast<std::size_t>(k)] = addGraph();
        graphs_[static_cast<std::size_t>(k)]->setAdaptiveSampling(true);
    }
    chart_init();
}

void RecordChart::chart_init() {
    for (int k = 0; k < kCurves; ++k) {
        graphs_[static_cast<std::size_t>(k)]->setPen(curve_pen(k));
        graphs_[static_cast<std::size_t>(k)]->setName(curve_caption(k));
        graphs_[static_cast<std::size_t>(k)]->data()->clear();
    }
    // Placeholder points: points_ stays 0, so record_at finds no record on them.
    graphs_[0]->setData({1, 2, 3}, {0, 0, 0}, true);
    points_ = 0;
    zoom_reset();
}

void RecordChart::re_chart(const RecordTable& table) {
    points_ = table.row_count() / 4;
    for (int k = 0; k < kCurves; ++k) {
        QVector<double> keys(points_), values(points_);
        const int phase_row = k / 3 + 1;
        const int col = 2 + k % 3;
        // A record takes four table rows, the first three being the phases. For record 2 (i = 1)
        // curve 5 reads row 6, column 4.
        for (int i = 0; i < points_; ++i) {
            keys[i] = i + 1;
            values[i] = table.number(4 * i + phase_row, col).value_or(0); // empty counts as 0
        }
        graphs_[static_cast<std::size_t>(k)]->setData(keys, values, true);
    }
    zoom_reset();
}

void RecordChart::set_shown(const std::vector<int>& curves) {
    for (int k = 0; k < kCurves; ++k)
        graphs_[static_cast<std::size_t>(k)]->setVisible(
            std::find(curves.begin(), curves.end(), k) != curves.end());
    zoom_reset();
}

void RecordChart::zoom_reset() {
    // Half a record of margin on each side and room for at least three: an empty chart spans 0.5
    // to 3.5.
    xAxis->setRange(0.5, std::max(points_, 3) + 0.5);
    bool any = false;
    QCPRange all;
    for (QCPGraph* g : graphs_) {
        if (!g->visible()) continue;
        bool found = false;
        const QCPRange r = g->getValueRange(found);
        if (!found) continue;
        all = any ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper)) : r;
        any = true;
    }
    // The minimum of 1 keeps a flat curve from collapsing the range: all zeros give -1 to 1.
    const double pad = any ? std::max(all.size() * 0.05, 1.0) : 1;
    yAxis->setRange(any ? all.lower - pad : -1, any ? all.upper + pad : 1);
    replot(rpQueuedReplot);
}

std::optional<int> RecordChart::record_at(double x, double limit) const {
    if (x < 1 || x > limit) return std::nullopt;
    // Rounds down, so a record owns the stretch from its point up to the next: 3.9 is still record
    // 3.
    const int p = static_cast<int>(std::floor(x)) - 1;
    if (p >= points_) return std::nullopt; // right of the last point: no record there
    return p + 1;
}

void RecordChart::mouseMoveEvent(QMouseEvent* event) {
    QCustomPlot::mouseMoveEvent(event);
    if (const auto r = record_at(xAxis->pixelToCoord(event->pos().x()), kNoLimit))
        emit readout(QString::number(*r));
}

void RecordChart::mousePressEvent(QMouseEvent* event) {
    // The base class starts the zoom rectangle on this same press, so beginning a drag also
    // selects a record.
    QCustomPlot::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    if (const auto r = record_at(xAxis->pixelToCoord(event->pos().x()), kNoLimit))
        emit selected(*r);
}

} // namespace dpm::records
