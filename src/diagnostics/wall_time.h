#pragma once
// A time stamp as the clock on the wall showed it (no zone, whole seconds),
// taken back to the instant it was. The journals' stamps are such times: on
// the day the clock is put back an hour, the hour's stamps come twice, and on
// the day it is put forward an hour of them never comes.

#include <QTimeZone>
#include <QtGlobal>

#include <optional>

namespace dpm::diagnostics {

struct Instant {
    qint64 utc = 0; // seconds since the epoch
    int offset = 0; // seconds the wall clock was ahead of UTC then
};

class WallTime {
public:
    explicit WallTime(QTimeZone zone) : zone_(std::move(zone)) {}

    // `wall`: seconds since 1970-01-01 00:00 on the wall clock. A time that
    // came twice is the earlier instant unless that is before `not_before`
    // (the stamp written before it), then the later; a time that never came
    // is read with the offset before the change, as a clock left unchanged
    // would have written it.
    Instant instant(qint64 wall, std::optional<qint64> not_before);

private:
    int offset_at(qint64 utc) const;

    QTimeZone zone_;
    // The offsets that fit the last wall minute asked for: rows of one poll share it.
    qint64 minute_ = -1;
    int fitting_[2]{};
    int fits_ = 0;
    int before_ = 0;
};

} // namespace dpm::diagnostics
