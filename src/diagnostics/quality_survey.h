#pragma once
// The power-quality limits over time as a survey report states them, from
// polls grouped in the 10-minute intervals of the wall clock and averaged
// there. Per quantity: the valid intervals N, the minimum, maximum and 95th
// percentile of their means (nearest rank: the mean at rank ⌈0.95·N⌉ in
// ascending order). Per limit: N1, the intervals outside the band that a
// share of them must hold (95 %, the frequency's 99.5 %), and N2, those
// outside the band that all of them must hold, where there is one. N1 counts
// every interval outside its band, those beyond the 100 % band too: the share
// rule is about all of them. The share limit passes when N1/N is at most the
// share allowed outside (5 %, 0.5 %), the 100 % limit when N2 is 0.
//
// An interval counts only when polls are missing for at most half of it: its
// polls at distinct instants, each standing for the poll interval (the median
// spacing of the survey's polls), cover at least 5 of its 10 minutes. One
// with fewer (a gap in the polls, an interruption, a meter that did not
// answer) is invalid and left out of every figure; the coverage is the valid
// intervals over all the intervals of the period.
//
// Indicative: polls are samples of the meter's own values, the meter's
// measuring method is not known to be IEC 61000-4-30 class S or A, and
// flicker, voltage dips and swells are not measured at all.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <array>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace dpm::diagnostics {

constexpr qint64 kSurveyIntervalSeconds = 600;

struct SurveyPoll {
    qint64 at = 0;       // its instant, seconds since the epoch
    qint64 interval = 0; // the instant its 10-minute interval of the wall clock began
    std::array<double, 3> u{}, thd_u{};
    double f = 0;
};

struct SurveyLimit {
    double low = 0, high = 0;
    int required_permille = 950; // of the intervals within [low, high]: 950, 995 or 1000
    int outside = 0;             // N1 of a share limit, N2 of the 100 % limit
    double share_outside(int n) const { return n > 0 ? double(outside) / n : 0; }
    // Not without a valid interval: nothing was shown to hold.
    bool passes(int n) const {
        return n > 0 && qint64(outside) * 1000 <= qint64(1000 - required_permille) * n;
    }
    QString band_text(const QString& unit) const; // "207.0-253.0 V"
    QString required_text() const;                // "95%", "99.5%", "100%"
};

struct SurveyQuantity {
    QString quantity; // as the one-poll check names it: "A相电压"
    QString unit;
    int n = 0;                        // valid intervals
    double min = 0, max = 0, p95 = 0; // of their means; meaningless when n is 0
    SurveyLimit share;                // its outside: N1
    std::optional<SurveyLimit> all;   // its outside: N2
    bool passes() const { return share.passes(n) && (!all || all->passes(n)); }
};

struct SurveyResult {
    int period = 0;         // intervals of the period surveyed
    int valid = 0;          // counted
    int short_of_polls = 0; // invalid although polled: more than half of the polls missing
    int poll_seconds = 0;   // the poll interval found; 0 when the polls were all at one instant
    std::vector<SurveyQuantity> quantities;
    int invalid() const { return period - valid; }
    double coverage() const { return period > 0 ? double(valid) / period : 0; }
    bool passes() const;
};

class QualitySurvey {
public:
    // Polls in the order they were taken (a poll out of order counts, but
    // tells nothing of the poll interval).
    void add(const SurveyPoll& poll);
    bool empty() const { return intervals_.empty(); }
    // The first and the last interval polled.
    std::optional<std::pair<qint64, qint64>> span() const;

    // Whether the interval beginning at `interval` counts: polled, and
    // missing at most half of its polls.
    bool counts(qint64 interval) const;

    // Against the limits for the nominal phase voltage `nominal_u`, over a
    // period of `period` intervals (at least those polled); only intervals
    // beginning in [from, until) (not one still under way).
    SurveyResult result(double nominal_u, int period,
                        qint64 from = std::numeric_limits<qint64>::min(),
                        qint64 until = std::numeric_limits<qint64>::max()) const;

private:
    struct Interval {
        int polls = 0;
        int instants = 0; // polls at distinct instants
        qint64 last_at = std::numeric_limits<qint64>::min();
        // Wide enough that no sum of finite values overflows.
        std::array<long double, 3> u{}, thd_u{};
        long double f = 0;
    };
    int poll_seconds() const;
    bool counts(const Interval& interval, qint64 stands_for) const;

    std::map<qint64, Interval> intervals_;
    // Seconds between successive instants, and how often.
    std::map<qint64, qint64> spacings_;
    std::optional<qint64> last_at_;
};

// The instant the 10-minute interval of the wall clock that `at` is in began.
qint64 survey_interval(const QDateTime& at);

// The 10-minute intervals of the days `first` to `last` on the clock of
// `zone`: 144 a day, 150 on the day the clock is put back an hour, 138 on the
// day it is put forward.
int intervals_of_days(const QDate& first, const QDate& last, const QTimeZone& zone);

// What the survey is not, in the interface language: "召测为抽样……".
QString sampling_note();
// What it does not measure: "闪变", "电压暂降", "电压暂升".
QStringList not_measured();
// "未测量"
QString not_measured_word();

} // namespace dpm::diagnostics
