/*
 * Supplies tick labels and steps, point markers and a thinned set of points for charts. The size
 * from summary_bucket() sets how many points one add_summary_bucket() range covers.
 */
#include "platform/chart_support.h"

#include "platform/number_format.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dpm::platform {

QString PatternTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    return format_number(tick, pattern_);
}

double LabelTicker::getTickStep(const QCPRange& range) {
    // A step of 0.2 becomes 1, and 2.5 becomes 3.
    return std::max(1.0, std::round(QCPAxisTicker::getTickStep(range)));
}

void show_markers(QCPGraph& graph, bool on) {
    graph.setScatterStyle(on ? QCPScatterStyle(QCPScatterStyle::ssDisc, 5)
                             : QCPScatterStyle(QCPScatterStyle::ssNone));
}

// Widths below 200 count as 200, so target is at least 50. Width 800 gives target 200: 800 points
// stay single, while 1000 points end at b = 8, as 1000 / 4 = 250 is still above 200.
qint64 summary_bucket(qint64 visible_points, int pixel_width) {
    const qint64 target = std::max(pixel_width, 200) / 4;
    if (visible_points <= 4 * target) return 1;
    qint64 b = 2;
    while (visible_points / b > target)
        b *= 2;
    return b;
}

void add_summary_bucket(QVector<QCPGraphData>& out, qint64 from, qint64 to, bool ends,
                        const std::function<double(qint64)>& value) {
    if (from >= to) return;
    qint64 lo = from, hi = from;
    double lo_v = value(from), hi_v = lo_v;
    for (qint64 n = from + 1; n < to; ++n) {
        const double v = value(n);
        if (v < lo_v) lo = n, lo_v = v;
        if (v > hi_v) hi = n, hi_v = v;
    }
    // Sorted to run forward, repeats dropped below: from 10, to 15, low at 12, high at 10 and ends
    // set give 10, 12, 14.
    std::array<qint64, 4> keep{lo, hi, ends ? from : lo, ends ? to - 1 : hi};
    std::sort(keep.begin(), keep.end());
    qint64 previous = -1;
    for (qint64 n : keep) {
        if (n == previous) continue;
        out.append(QCPGraphData(static_cast<double>(n), value(n)));
        previous = n;
    }
}

} // namespace dpm::platform
