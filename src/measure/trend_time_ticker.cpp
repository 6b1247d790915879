#include "measure/trend_time_ticker.h"

#include <cmath>

namespace dpm::measure {

double TrendTimeTicker::getTickStep(const QCPRange& range) {
    // Ticks stand on points: never closer than one.
    return std::max(1.0, std::round(QCPAxisTicker::getTickStep(range)));
}

QString TrendTimeTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    return data_.label(std::llround(tick));
}

QVector<double> TrendTimeTicker::createTickVector(double step, const QCPRange& range) {
    const qint64 first_shown =
        std::max(static_cast<qint64>(std::ceil(range.lower)), data_.first_number());
    QVector<double> ticks;
    qint64 last = -1;
    // A view within one second still gets its label, at its first point.
    qint64 inside = -1;
    for (const double candidate : QCPAxisTicker::createTickVector(step, range)) {
        qint64 n = std::llround(candidate);
        if (!data_.contains(n) || n < first_shown) continue;
        // Back to the first point of this second, while it is in view.
        const qint32 second = data_.second(n);
        while (n - 1 >= first_shown && data_.second(n - 1) == second)
            --n;
        if (last >= 0 && data_.second(last) == second) continue;
        // The view's edge cuts a second: its label would crowd the next one's.
        if (data_.contains(n - 1) && data_.second(n - 1) == second) {
            if (inside < 0) inside = n;
            continue;
        }
        ticks.append(static_cast<double>(n));
        last = n;
    }
    if (ticks.isEmpty() && inside >= 0) ticks.append(static_cast<double>(inside));
    return ticks;
}

} // namespace dpm::measure
