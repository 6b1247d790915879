/*
 * Collects polls as running sums per 10-minute interval and judges the interval means against the
 * limits of check_quality. Each poll carries the start of its interval, as survey_interval
 * computes it, and add() files it under that key. The spacings between polls, gathered alongside,
 * tell how much time one poll stands for and so which intervals have enough of them. result()
 * works on these sums without changing them, so it can be asked for at any time between polls.
 */
#include "diagnostics/quality_survey.h"

#include "diagnostics/power_quality.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

namespace dpm::diagnostics {

QString SurveyLimit::band_text(const QString& unit) const {
    return QStringLiteral("%1-%2 %3").arg(low, 0, 'f', 1).arg(high, 0, 'f', 1).arg(unit);
}

QString SurveyLimit::required_text() const {
    // 950 prints as 95% and 995 as 99.5%: the decimal appears only where it is needed.
    return required_permille % 10 == 0
               ? QStringLiteral("%1%").arg(required_permille / 10)
               : QStringLiteral("%1%").arg(required_permille / 10.0, 0, 'f', 1);
}

// result() fills in every quantity even when no interval is valid, and each then fails because its
// limits need n above 0.
bool SurveyResult::passes() const {
    return std::all_of(quantities.begin(), quantities.end(),
                       [](const SurveyQuantity& q) { return q.passes(); });
}

void QualitySurvey::add(const SurveyPoll& p) {
    // Only a step forward in time is a spacing. Polls at 0, 60, 30 and 90 s record 60 twice: the
    // step back is skipped, and the next one is measured from 30.
    if (last_at_ && p.at > *last_at_) ++spacings_[p.at - *last_at_];
    last_at_ = p.at;
    Interval& i = intervals_[p.interval];
    // A second poll at the same instant enters the sums and the mean, but covers no further time.
    // last_at starts at the lowest value so that the first poll is always a new instant.
    if (p.at != i.last_at) ++i.instants;
    i.last_at = p.at;
    for (std::size_t k = 0; k < 3; ++k)
        i.u[k] += p.u[k], i.thd_u[k] += p.thd_u[k];
    i.f += p.f;
    ++i.polls;
}

std::optional<std::pair<qint64, qint64>> QualitySurvey::span() const {
    if (intervals_.empty()) return std::nullopt;
    // The map is ordered by interval start, so its ends are the earliest and the latest whatever
    // order the polls came in.
    return std::pair(intervals_.begin()->first, intervals_.rbegin()->first);
}

int QualitySurvey::poll_seconds() const {
    qint64 total = 0;
    for (const auto& [seconds, count] : spacings_)
        total += count;
    // The median: a gap or a burst of quick polls moves it little.
    qint64 seen = 0;
    // Walks the spacings in ascending order until half of them are seen. With 60 s eight times and
    // 3600 s once, 2 × 8 >= 9 stops at 60. The cap means one poll never stands for more than its
    // own interval.
    for (const auto& [seconds, count] : spacings_) {
        seen += count;
        if (2 * seen >= total)
            return static_cast<int>(std::min<qint64>(seconds, kSurveyIntervalSeconds));
    }
    return 0;
}

bool QualitySurvey::counts(const Interval& i, qint64 stands_for) const {
    // Half the interval without a division: at 60 s a poll, 5 instants give 600 and count, 4 give
    // 480 and do not.
    return 2 * i.instants * stands_for >= kSurveyIntervalSeconds;
}

bool QualitySurvey::counts(qint64 interval) const {
    const auto it = intervals_.find(interval);
    const int seconds = poll_seconds();
    return it != intervals_.end() &&
           counts(it->second, seconds > 0 ? seconds : kSurveyIntervalSeconds);
}

SurveyResult QualitySurvey::result(double nominal_u, int period, qint64 from, qint64 until) const {
    SurveyResult r;
    r.poll_seconds = poll_seconds();
    // One instant in all: it stands for its interval.
    const qint64 stands_for = r.poll_seconds > 0 ? r.poll_seconds : kSurveyIntervalSeconds;
    // The limits of the one-poll check, applied to each valid interval's means.
    const std::vector<QualityRow> limits = check_quality(Reading{}, nominal_u);
    for (const QualityRow& row : limits) {
        SurveyQuantity q{
            row.quantity, row.unit, 0, 0, 0, 0, {row.low, row.high, row.share_permille},
            std::nullopt};
        if (row.all_band) q.all = SurveyLimit{row.all_band->first, row.all_band->second, 1000};
        r.quantities.push_back(q);
    }
    std::vector<std::vector<double>> means(limits.size());
    int polled = 0;
    for (auto it = intervals_.lower_bound(from); it != intervals_.end(); ++it) {
        const auto& [start, i] = *it;
        if (start >= until) break;
        // Counted before the validity test, so that period below covers the polled intervals that
        // turn out invalid.
        ++polled;
        if (!counts(i, stands_for)) {
            ++r.short_of_polls;
            continue;
        }
        ++r.valid;
        // Only the fields check_quality reads are filled. The unbalance is therefore that of the
        // mean voltages, not the mean of the polls' unbalances.
        Reading mean;
        for (std::size_t k = 0; k < 3; ++k) {
            mean.phases[k].u = static_cast<double>(i.u[k] / i.polls);
            mean.phases[k].thd_u = static_cast<double>(i.thd_u[k] / i.polls);
        }
        mean.total.f_u = static_cast<double>(i.f / i.polls);
        const std::vector<QualityRow> rows = check_quality(mean, nominal_u);
        for (std::size_t k = 0; k < rows.size() && k < r.quantities.size(); ++k) {
            SurveyQuantity& q = r.quantities[k];
            const double v = rows[k].value;
            means[k].push_back(v);
            // A mean exactly on a bound is inside, as in QualityRow::within.
            if (v < q.share.low || v > q.share.high) ++q.share.outside;
            if (q.all && (v < q.all->low || v > q.all->high)) ++q.all->outside;
        }
    }
    // Keeps the coverage at 1 or below when the caller's period is shorter than what was polled.
    r.period = std::max(period, polled);
    for (std::size_t k = 0; k < r.quantities.size(); ++k) {
        std::vector<double>& v = means[k];
        SurveyQuantity& q = r.quantities[k];
        q.n = static_cast<int>(v.size());
        if (v.empty()) continue;
        std::sort(v.begin(), v.end());
        q.min = v.front();
        q.max = v.back();
        // Integer arithmetic rounds up: 20 means give 1999 / 100 = 19, and a single mean gives
        // rank 1.
        const std::size_t rank = (95 * v.size() + 99) / 100; // ⌈0.95·N⌉, from 1
        q.p95 = v[rank - 1];
    }
    return r;
}

qint64 survey_interval(const QDateTime& at) {
    const qint64 offset = at.offsetFromUtc();
    // Shifted to wall-clock seconds before dividing, since an offset such as 5:45 is no whole
    // number of 10-minute steps.
    const qint64 wall = at.toSecsSinceEpoch() + offset;
    const qint64 q = wall / kSurveyIntervalSeconds;
    // Division truncates towards zero, so a time before 1970 needs one step down: -1 gives q = 0
    // and a start of -600, while -600 stays where it is.
    const qint64 start = (q * kSurveyIntervalSeconds > wall ? q - 1 : q) * kSurveyIntervalSeconds;
    return start - offset;
}

int intervals_of_days(const QDate& first, const QDate& last, const QTimeZone& zone) {
    if (!first.isValid() || !last.isValid() || last < first) return 0;
    // Measured from the start of the first day to the start of the day after the last, as time
    // really elapsed, so a clock change in between is included.
    const qint64 seconds = last.addDays(1).startOfDay(zone).toSecsSinceEpoch() -
                           first.startOfDay(zone).toSecsSinceEpoch();
    return static_cast<int>(seconds / kSurveyIntervalSeconds);
}

QString sampling_note() {
    return QCoreApplication::translate(
        "dpm::diagnostics", "召测为抽样：只取得各次召测时仪表的数值，两次召测之间的变化未测得");
}

QStringList not_measured() {
    return {QCoreApplication::translate("dpm::diagnostics", "闪变"),
            QCoreApplication::translate("dpm::diagnostics", "电压暂降"),
            QCoreApplication::translate("dpm::diagnostics", "电压暂升")};
}

QString not_measured_word() {
    return QCoreApplication::translate("dpm::diagnostics", "未测量");
}

} // namespace dpm::diagnostics
