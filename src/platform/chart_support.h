#pragma once
// What every chart of the tool shares on top of QCustomPlot: axis tickers
// whose labels come from the data (a time per point number) or from a number
// pattern, and the bucket summary that keeps a redraw cheap however many
// points there are: a view of more points than the plot has pixel columns
// draws the min and max of each bucket of points.

#include <qcustomplot.h>

#include <functional>

namespace dpm::platform {

// Tick labels from a function of the tick's position (e.g. the poll time of
// a point). Ticks stand on whole point numbers only, so one or two points
// get one label each instead of the same label repeated.
class LabelTicker : public QCPAxisTicker {
public:
    explicit LabelTicker(std::function<QString(double)> label) : label_(std::move(label)) {}

protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override { return label_(tick); }
    double getTickStep(const QCPRange& range) override;

private:
    std::function<QString(double)> label_;
};

// Tick labels in a number pattern such as "000.000".
class PatternTicker : public QCPAxisTicker {
public:
    explicit PatternTicker(QString pattern) : pattern_(std::move(pattern)) {}

protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override;

private:
    QString pattern_;
};

// Points per bucket for `visible_points` in a plot `pixel_width` wide: 1 (the
// points themselves) up to about two points a pixel column, else a power of
// two giving about one bucket per two pixel columns, so it changes only when
// the count doubles.
qint64 summary_bucket(qint64 visible_points, int pixel_width);

// Points this few in view are drawn with markers too: a single point has no line.
constexpr int kMarkerPoints = 20;
void show_markers(QCPGraph& graph, bool on);

// Appends min and max of points [from, to) to `out` in time order, one
// stroke per bucket; with `ends`, the first and last point too, so the
// oldest and newest values of a line are drawn as they are.
void add_summary_bucket(QVector<QCPGraphData>& out, qint64 from, qint64 to, bool ends,
                        const std::function<double(qint64)>& value);

} // namespace dpm::platform
