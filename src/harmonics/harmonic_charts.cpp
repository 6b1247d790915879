/*
 * Draws one phase's curves in two charts, lines for the waveform and paired bars for the
 * harmonics. Both constructors style the axes, create their two series and call chart_init, which
 * fills them with zeros. After that show_phase replaces the data and colours and ends in
 * zoom_reset, which fits the axes to the new values and queues the repaint. New data therefore
 * always discards the operator's zoom.
 */
#include "harmonics/harmonic_charts.h"

#include "platform/chart_support.h"

namespace dpm::harmonics {

namespace {
const QColor kInitial(255, 255, 0);
const QColor kInitialCurrent(0, 255, 0);

void style_axes(QCustomPlot& plot) {
    plot.yAxis2->setVisible(true);
    plot.legend->setVisible(true);
    plot.legend->setFont(QFont(plot.font().family(), 8));
    plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    plot.setInteractions(QCP::iRangeZoom);
    // Dragging a rectangle zooms into it, and the wheel zooms as well; zoom_reset is the way back
    // to the full data.
    plot.setSelectionRectMode(QCP::srmZoom);
    for (QCPAxis* axis : {plot.yAxis, plot.yAxis2})
        axis->setTicker(QSharedPointer<QCPAxisTicker>(
            new platform::PatternTicker(QStringLiteral("#####0.##"))));
}

template <std::size_t N> QVector<double> values(const std::array<double, N>& a) {
    return QVector<double>(a.begin(), a.end());
}
// The keys run from 1 in ascending order. The callers rely on this when they pass true to setData,
// which then skips sorting.
QVector<double> keys(int count) {
    QVector<double> k(count);
    for (int i = 0; i < count; ++i)
        k[i] = i + 1;
    return k;
}
} // namespace

// A phase outside 1..3 gives an invalid colour, so both show_phase methods test the range before
// they ask for one.
QColor phase_color(int phase) {
    switch (phase) {
    case 1:
        return {250, 200, 0};
    case 2:
        return {0, 255, 0};
    case 3:
        return {255, 0, 0};
    default:
        return {};
    }
}

WaveformChart::WaveformChart(QWidget* parent) : QCustomPlot(parent) {
    setObjectName(QStringLiteral("VtChart1_0"));
    style_axes(*this);
    graphs_[0] = addGraph(xAxis, yAxis);
    graphs_[1] = addGraph(xAxis, yAxis2);
    chart_init();
}

void WaveformChart::chart_init() {
    const QVector<double> zeros(kSamples, 0.0);
    graphs_[0]->setName(tr("电压"));
    graphs_[1]->setName(tr("电流"));
    for (QCPGraph* g : graphs_) {
        g->setData(keys(kSamples), zeros, true);
        g->setPen(QPen(kInitial, 1.5));
    }
    // The dashed current keeps the two curves apart where they cross in one colour.
    graphs_[1]->setPen(QPen(kInitial, 1.5, Qt::DashLine));
    // During construction this arrangement is already in place, so the call only queues a repaint.
    // The zoom_reset after it is what sets the first ranges.
    set_arrangement(true);
    zoom_reset();
}

void WaveformChart::set_arrangement(bool own_axes) {
    // The arrangement shown already: a refresh, the operator's zoom kept.
    if (own_axes == (graphs_[1]->valueAxis() == yAxis2) && yAxis2->visible() == own_axes) {
        replot(rpQueuedReplot);
        return;
    }
    graphs_[1]->setValueAxis(own_axes ? yAxis2 : yAxis);
    yAxis2->setVisible(own_axes);
    zoom_reset();
}

// Expects values in sample order. With a phase outside 1..3 the data still changes, but the pens
// keep their colours.
void WaveformChart::show_phase(const PhaseCurves& curves, int phase) {
    graphs_[0]->setData(keys(kSamples), values(curves.voltage_wave), true);
    graphs_[1]->setData(keys(kSamples), values(curves.current_wave), true);
    if (phase >= 1 && phase <= kPhases) {
        graphs_[0]->setPen(QPen(phase_color(phase), 1.5));
        graphs_[1]->setPen(QPen(phase_color(phase), 1.5, Qt::DashLine));
    }
    zoom_reset();
}

void WaveformChart::zoom_reset() {
    xAxis->setRange(1, kSamples);
    for (QCPGraph* g : graphs_) {
        bool found = false;
        const QCPRange r = g->getValueRange(found);
        // The margin is 5 percent of the span but at least 0.5, so a flat curve still gets a
        // usable range. Values from 0 to 230 give -11.5 to 241.5, and all zeros give -0.5 to 0.5.
        // A series without data gets -1 to 1.
        const double pad = found ? std::max(r.size() * 0.05, 0.5) : 1;
        g->valueAxis()->setRange(found ? r.lower - pad : -1, found ? r.upper + pad : 1);
    }
    // On a shared axis the loop above leaves the range of the current alone, as it comes second.
    // The range is therefore set again to span both curves, with 0.5 to spare at each end.
    if (graphs_[1]->valueAxis() == graphs_[0]->valueAxis()) {
        bool a = false, b = false;
        const QCPRange r0 = graphs_[0]->getValueRange(a);
        const QCPRange r1 = graphs_[1]->getValueRange(b);
        if (a && b)
            yAxis->setRange(std::min(r0.lower, r1.lower) - 0.5, std::max(r0.upper, r1.upper) + 0.5);
    }
    replot(rpQueuedReplot);
}

HarmonicBarChart::HarmonicBarChart(QWidget* parent) : QCustomPlot(parent) {
    setObjectName(QStringLiteral("VtChart1_1"));
    style_axes(*this);
    // The group places the two bars of an order next to each other instead of on top of each
    // other. At a width of 0.4 each, a pair takes 0.8 of the unit between two orders.
    auto* group = new QCPBarsGroup(this);
    bars_[0] = new QCPBars(xAxis, yAxis);
    bars_[1] = new QCPBars(xAxis, yAxis2);
    for (QCPBars* b : bars_) {
        b->setWidth(0.4);
        b->setBarsGroup(group);
    }
    chart_init();
}

void HarmonicBarChart::chart_init() {
    const QVector<double> zeros(kOrders, 0.0);
    bars_[0]->setName(tr("电压"));
    bars_[1]->setName(tr("电流"));
    const QColor colors[2] = {kInitial, kInitialCurrent};
    for (int s = 0; s < 2; ++s) {
        bars_[static_cast<std::size_t>(s)]->setData(keys(kOrders), zeros, true);
        bars_[static_cast<std::size_t>(s)]->setPen(QPen(colors[s].darker(130)));
        bars_[static_cast<std::size_t>(s)]->setBrush(colors[s]);
    }
    yAxis->setBasePen(QPen(kInitial));
    yAxis2->setBasePen(QPen(kInitialCurrent));
    zoom_reset();
}

// Works like the waveform's show_phase: a phase outside 1..3 changes the bars but not their
// colours.
void HarmonicBarChart::show_phase(const PhaseCurves& curves, int phase) {
    bars_[0]->setData(keys(kOrders), values(curves.voltage_harmonics), true);
    bars_[1]->setData(keys(kOrders), values(curves.current_harmonics), true);
    if (phase >= 1 && phase <= kPhases) {
        // One colour for both; the current's bars hatched so the pairs stay apart.
        bars_[0]->setBrush(phase_color(phase));
        bars_[0]->setPen(QPen(phase_color(phase).darker(140)));
        bars_[1]->setBrush(QBrush(phase_color(phase), Qt::Dense3Pattern));
        bars_[1]->setPen(QPen(phase_color(phase).darker(140)));
    }
    zoom_reset();
}

void HarmonicBarChart::zoom_reset() {
    // Half a unit on either side keeps the bars of orders 1 and 50 whole.
    xAxis->setRange(0.5, kOrders + 0.5);
    for (QCPBars* b : bars_) {
        bool found = false;
        const QCPRange r = b->getValueRange(found);
        // Zero stays inside the range, so the bars are seen from their base. A highest value of
        // 100 gives a top of 105; when nothing is above zero the top is 1, which avoids an empty
        // range.
        const double top = found ? std::max(r.upper, 0.0) : 0;
        b->valueAxis()->setRange(std::min(found ? r.lower : 0, 0.0), top > 0 ? top * 1.05 : 1);
    }
    replot(rpQueuedReplot);
}

} // namespace dpm::harmonics
