/*
 * Ring buffer of polls: append writes at the running number modulo the capacity, so a full buffer
 * overwrites its oldest point, and value and label map a number back to that slot.
 */
#include "measure/trend_data.h"

namespace dpm::measure {

const std::array<const char*, kSeries> kSeriesLabels{"U1", "I1", "U2", "I2", "U3", "I3"};

TrendData::TrendData(int capacity, QObject* parent)
    : QObject(parent), values_(static_cast<std::size_t>(std::max(capacity, 1))),
      seconds_(values_.size()) {}

void TrendData::append(const QTime& label, const std::array<double, kSeries>& values) {
    const std::size_t s = slot(appended_);
    for (std::size_t k = 0; k < values.size(); ++k)
        values_[s][k] = values[k];
    // An invalid time is stored as second 0 and reads back as "00:00:00".
    seconds_[s] = label.isValid() ? label.msecsSinceStartOfDay() / 1000 : 0;
    ++appended_;
    if (count_ < values_.size()) ++count_;
    // Emitted after both counters moved, so a directly connected slot can already read this
    // number.
    emit point_added(appended_ - 1);
}

double TrendData::value(qint64 number, int series) const {
    if (!contains(number) || series < 0 || series >= kSeries) return 0;
    return values_[slot(number)][static_cast<std::size_t>(series)];
}

QString TrendData::label(qint64 number) const {
    if (!contains(number)) return {};
    return QTime(0, 0).addSecs(seconds_[slot(number)]).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace dpm::measure
