#pragma once
// The trend chart's points: per poll one time label and the six values
// U1, I1, U2, I2, U3, I3. Room for 60,000 points; beyond that the oldest
// point makes room for the newest. Points are numbered from 0 in the order
// they came, so a chart can use the number as its x position.

#include <QObject>
#include <QString>
#include <QTime>

#include <array>
#include <vector>

namespace dpm::measure {

constexpr int kSeries = 6;
constexpr int kTrendCapacity = 60000;
extern const std::array<const char*, kSeries> kSeriesLabels; // "U1", "I1", ...

class TrendData : public QObject {
    Q_OBJECT
public:
    explicit TrendData(int capacity = kTrendCapacity, QObject* parent = nullptr);

    void append(const QTime& label, const std::array<double, kSeries>& values);

    int size() const { return static_cast<int>(count_); }
    int capacity() const { return static_cast<int>(values_.size()); }
    // Number of the oldest point kept and one past the newest.
    qint64 first_number() const { return appended_ - static_cast<qint64>(count_); }
    qint64 end_number() const { return appended_; }
    bool contains(qint64 number) const { return number >= first_number() && number < end_number(); }
    // By point number; the caller keeps within [first_number, end_number).
    double value(qint64 number, int series) const;
    QString label(qint64 number) const; // "hh:mm:ss"
    // The label as a number: the second of the day.
    qint32 second(qint64 number) const { return contains(number) ? seconds_[slot(number)] : -1; }

signals:
    void point_added(qint64 number);

private:
    std::size_t slot(qint64 number) const {
        return static_cast<std::size_t>(number % static_cast<qint64>(values_.size()));
    }

    // Values as the grid rounded them (doubles keep 0.01 exact); labels as 4-byte seconds.
    std::vector<std::array<double, kSeries>> values_;
    std::vector<qint32> seconds_; // of the day
    std::size_t count_ = 0;
    qint64 appended_ = 0;
};

} // namespace dpm::measure
