#pragma once
// The trend chart Pego1: the six curves U1, I1, U2, I2, U3, I3 of the trend
// data over the poll number, labelled with the poll times. Voltages use the
// left axis and currents the right one, so both stay readable. Drawing uses
// min/max sampling per pixel, so 60,000 points cost about as much as 600.
// A rubber band zooms in; chart_init (the "100%" button) shows everything.

#include "measure/trend_data.h"

#include <qcustomplot.h>

#include <vector>

namespace dpm::measure {

class TrendChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TrendChart(TrendData& data, QWidget* parent = nullptr);

    // Labels, colours, styles and the shown series; shows all points.
    void chart_init();
    // Only these series are drawn.
    void set_shown(const std::vector<int>& series);
    std::vector<int> shown() const;
    // True while new points keep the whole range in view (no zoom by the operator).
    bool following() const { return following_; }

    static QColor series_color(int series);
    static bool style_group_a(int series) { return series <= 2; }

private:
    void on_point(qint64 number);
    void reload();
    void fit_all();
    void widen_value_ranges(qint64 number);

    TrendData& data_;
    std::array<QCPGraph*, kSeries> graphs_{};
    bool following_ = true;
};

} // namespace dpm::measure
