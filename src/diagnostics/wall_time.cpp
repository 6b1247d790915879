#include "diagnostics/wall_time.h"

#include <QDateTime>

namespace dpm::diagnostics {

int WallTime::offset_at(qint64 utc) const {
    return zone_.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc, QTimeZone::utc()));
}

Instant WallTime::instant(qint64 wall, std::optional<qint64> not_before) {
    const qint64 minute = wall >= 0 ? wall / 60 : (wall - 59) / 60;
    if (minute != minute_) {
        minute_ = minute;
        // No zone is more than 14 hours off UTC, and no zone changes twice
        // within a day and a half: the offsets a day and a half either side
        // are those before and after any change near this time.
        constexpr qint64 kAside = 36 * 3600;
        before_ = offset_at(wall - kAside);
        const int after = offset_at(wall + kAside);
        fits_ = 0;
        for (const int o : {before_, after})
            if ((fits_ == 0 || fitting_[0] != o) && offset_at(wall - o) == o) fitting_[fits_++] = o;
        // Earlier instant first: the larger offset.
        if (fits_ == 2 && fitting_[1] > fitting_[0]) std::swap(fitting_[0], fitting_[1]);
    }
    if (fits_ == 0) return {wall - before_, before_};
    const Instant earlier{wall - fitting_[0], fitting_[0]};
    if (fits_ == 2 && not_before && earlier.utc < *not_before)
        return {wall - fitting_[1], fitting_[1]};
    return earlier;
}

} // namespace dpm::diagnostics
