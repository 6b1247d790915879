#pragma once
// The trend chart Pego1: the six curves U1, I1, U2, I2, U3, I3 of the trend
// data over the poll number, labelled with the poll times. Voltages use the
// left axis and currents the right one, so both stay readable. A view of
// more points than the plot has pixel columns draws a min/max summary per
// bucket of points (first, min, max, last; about one bucket per two pixel columns), kept up to date
// point by point, so a new point costs about the same at 60,000 points as at
// 600; a zoomed-in view draws the points themselves. A rubber band zooms in;
// chart_init (the "100%" button) shows everything again.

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
    TrendData& data() const { return data_; }
    // True while new points keep the whole range in view (no zoom by the operator).
    bool following() const { return following_; }

    static QColor series_color(int series);
    static bool style_group_a(int series) { return series <= 2; }

    // Points per summary bucket now drawn; 1 when the points themselves are.
    qint64 bucket() const { return bucket_; }
    // The read-out for the point nearest to x: its time and the six values.
    QString readout(double x) const;
    bool markers_shown() const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void on_point(qint64 number);
    void rebuild();
    qint64 bucket_for(qint64 visible_points) const;
    void fit_all();
    void update_markers(qint64 visible_points);
    void widen_value_ranges(qint64 number);
    // The summary points of bucket `b` for one series.
    void add_bucket(QCPGraph& graph, int series, qint64 bucket) const;

    TrendData& data_;
    std::array<QCPGraph*, kSeries> graphs_{};
    bool following_ = true;
    qint64 bucket_ = 1;
    bool updating_ = false; // our own range changes need no rebuild
};

} // namespace dpm::measure
