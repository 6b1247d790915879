#pragma once
// The record chart Pego1: voltage, current and active power of the three
// phases, one point per record (point i at x = i + 1). QCustomPlot's
// adaptive sampling draws a min/max per pixel, so tens of thousands of
// records stay fluid. Pointer movement gives a read-out, a click selects
// the record under the pointer.

#include <qcustomplot.h>

#include <array>
#include <vector>

namespace dpm::records {

class RecordTable;

constexpr int kCurves = 9;

class RecordChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit RecordChart(QWidget* parent = nullptr);

    static QColor curve_color(int k);
    static QString curve_caption(int k);
    // Colours, styles and the value format; an empty chart.
    void chart_init();
    // Points from the table: one per record (row count / 4).
    void re_chart(const RecordTable& table);
    void set_shown(const std::vector<int>& curves);
    void zoom_reset();
    int points() const { return points_; }
    QCPGraph* curve(int k) const { return graphs_[static_cast<std::size_t>(k)]; }
    // The record (from 1) whose point is at chart position x, if any.
    std::optional<int> record_at(double x, double limit) const;

signals:
    void readout(const QString& label); // the label of the point under the pointer
    void selected(int record);          // a click on the point of this record

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::array<QCPGraph*, kCurves> graphs_{};
    int points_ = 0;
};

} // namespace dpm::records
