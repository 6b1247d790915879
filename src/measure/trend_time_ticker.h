#pragma once
// The trend chart's time axis. A point's x is its number and its label the
// poll time to the second, so polls faster than one a second share a label.
// A tick is kept only where the label changes, on the first point of its
// second: however far the chart is zoomed, no label shows twice, and the
// ticks stand on whole seconds as a clock's do.

#include "measure/trend_data.h"

#include <qcustomplot.h>

namespace dpm::measure {

class TrendTimeTicker : public QCPAxisTicker {
public:
    explicit TrendTimeTicker(const TrendData& data) : data_(data) {}

protected:
    double getTickStep(const QCPRange& range) override;
    // Between ticks a second or more apart a fraction of a point means nothing.
    int getSubTickCount(double) override { return 0; }
    QString getTickLabel(double tick, const QLocale&, QChar, int) override;
    QVector<double> createTickVector(double step, const QCPRange& range) override;

private:
    const TrendData& data_;
};

} // namespace dpm::measure
