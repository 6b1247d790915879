#pragma once
// The trend chart Pego1: the six curves U1, I1, U2, I2, U3, I3 of the trend
// data over the poll number, labelled with the poll times. Voltages use the
// left axis and currents the right one, so both stay readable. A view of
// more points than the plot has pixel columns draws the min and max of each
// bucket of points (about one bucket per two pixel columns); a zoomed-in view
// draws the points themselves. While the chart follows the newest point its
// x range moves by whole buckets, and the oldest and newest buckets (the only
// ones a point changes) are drawn on a layer of their own: a point within a
// bucket redraws that layer alone, so it costs the same at 60,000 points as
// at 600. A rubber band zooms in; chart_init (the "100%" button) shows
// everything again.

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
    // What is drawn of one series, in x order, over both layers.
    QVector<QCPGraphData> drawn(int series) const;
    // The read-out for the point nearest to x: its time and the six values.
    QString readout(double x) const;
    bool markers_shown() const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void on_point(qint64 number);
    // Everything drawn, from the data, for the view.
    void rebuild();
    // The oldest and newest buckets, joined to the settled ones between them.
    void fill_ends();
    void render_ends();
    qint64 bucket_for(qint64 visible_points) const;
    // The whole data, its ends rounded out to whole buckets while summarised.
    QCPRange following_range() const;
    void set_x_range(const QCPRange& range);
    void fit_all();
    void update_markers(qint64 visible_points);
    bool widen_value_ranges(qint64 number);
    void add_bucket(QVector<QCPGraphData>& out, int series, qint64 bucket, bool ends) const;

    TrendData& data_;
    // The points themselves, or the summary's settled buckets.
    std::array<QCPGraph*, kSeries> graphs_{};
    // The summary's oldest and newest buckets, on the buffered layer ends_layer_.
    std::array<QCPGraph*, kSeries> ends_{};
    QCPLayer* ends_layer_ = nullptr;
    // The oldest bucket's summary, kept while no point leaves it.
    std::array<QVector<QCPGraphData>, kSeries> tail_{};
    qint64 tail_first_ = -1;
    qint64 tail_bucket_ = 0;
    qint64 head_bucket_ = 0;
    bool following_ = true;
    qint64 bucket_ = 1;
    bool updating_ = false; // our own range changes need no rebuild
    bool ends_render_queued_ = false;
};

} // namespace dpm::measure
