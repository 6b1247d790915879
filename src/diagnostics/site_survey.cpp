/*
 * Turns workbook rows into readings, keeps the state of a site visit, and derives verdicts from it
 * on request. take_poll stores the latest reading and, when the poll has a valid instant and
 * finite values, also feeds the interval survey. Harmonic rows arrive separately through
 * take_harmonics and are replaced as a whole. Verdicts, quality rows and the overall severity are
 * computed anew at each call from what is stored, so a new nominal voltage takes effect at once.
 * report_content copies all of this into a structure that later polls do not change.
 */
#include "diagnostics/site_survey.h"

#include "harmonics/harmonic_layout.h"
#include "measure/regular_block.h"
#include "platform/workbook.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace dpm::diagnostics {

Reading reading_of(const platform::Workbook& history, int row) {
    Reading r;
    for (int s = 1; s <= measure::kSheets; ++s) {
        std::vector<double> values;
        // block_reading gets plain numbers without names, so their order, that of kBlockLayout, is
        // what tells them apart. A cell that holds no number becomes 0.
        for (const measure::BlockValue& v : measure::kBlockLayout)
            values.push_back(history.text(s, row, v.history_col).toDouble());
        const BlockReading b = block_reading(values);
        // Sheets 1 to 3 are the phases; what follows is the total.
        if (s <= 3)
            r.phases[static_cast<std::size_t>(s - 1)] = b;
        else
            r.total = b;
    }
    return r;
}

std::vector<QualityRow> harmonic_rows(const platform::Workbook& book) {
    std::vector<QualityRow> rows;
    for (int phase = 1; phase <= harmonics::kPhases; ++phase) {
        const harmonics::PhaseCurves curves = harmonics::read_curves(book, phase);
        // A fundamental of 0 (a lost voltage lead): no spectrum to judge on this phase.
        if (curves.voltage_harmonics[0] <= 0) continue;
        // The first entry is the fundamental, which matches the indexing check_harmonics expects.
        const std::vector<double> percent(curves.voltage_harmonics.begin(),
                                          curves.voltage_harmonics.end());
        const auto phase_rows = check_harmonics(phase, percent);
        rows.insert(rows.end(), phase_rows.begin(), phase_rows.end());
    }
    return rows;
}

std::vector<QualityRow> harmonic_summary(const std::vector<QualityRow>& harmonic_rows) {
    std::vector<QualityRow> summary;
    constexpr std::size_t kPerPhase = 24; // orders 2..25
    // Expects whole runs of 24 rows, one run per phase. A phase left out by harmonic_rows does no
    // harm, since the name comes from the run's own rows; an incomplete run at the end is dropped.
    for (std::size_t first = 0; first + kPerPhase <= harmonic_rows.size(); first += kPerPhase) {
        const auto begin = harmonic_rows.begin() + static_cast<std::ptrdiff_t>(first);
        const auto nearest =
            std::max_element(begin, begin + kPerPhase, [](const auto& a, const auto& b) {
                // Compared relative to the limits: order 15 at 0.4 of 0.5 (80 %) is nearer than
                // order 5 at 3 of 6 (50 %). On a tie the lowest order is kept.
                return a.value / a.high < b.value / b.high;
            });
        // The first row of a run is order 2, so position 3 is order 5.
        const auto order = nearest - begin + 2;
        const QString phase = quality_phase_name(begin->phase); // "A相"
        summary.push_back(
            {QCoreApplication::translate("dpm::diagnostics", "%1 2～25次谐波（最接近限值：%2次）")
                 .arg(phase)
                 .arg(order),
             100 * nearest->value / nearest->high,
             QCoreApplication::translate("dpm::diagnostics", "%限值"), 0, 100});
    }
    return summary;
}

Phasors phasors_of(const Reading& r) {
    static constexpr std::array<double, 3> kSequence{0, -120, 120};
    Phasors p;
    for (std::size_t k = 0; k < 3; ++k) {
        p.voltage[k] = {r.phases[k].u, kSequence[k]};
        // remainder brings the angle into -180 to 180: phase B with 90° measured gives -210, drawn
        // as 150. The last field keeps the measured angle unturned.
        p.current[k] = {r.phases[k].i, std::remainder(kSequence[k] - r.phases[k].angle, 360.0),
                        r.phases[k].angle};
    }
    return p;
}

Severity overall(const std::vector<Verdict>& verdicts, const std::vector<QualityRow>& quality) {
    const bool within =
        std::all_of(quality.begin(), quality.end(), [](const auto& row) { return row.within(); });
    // Raises the result to at least a warning and leaves a fault as it is. This compares
    // enumerators, so it depends on Severity being declared from mild to grave.
    return within ? worst(verdicts) : std::max(worst(verdicts), Severity::Warning);
}

void SiteSurvey::take_poll(const Reading& reading, const QString& stamp, const QDateTime& at) {
    if (!first_) first_ = reading;
    latest_ = reading;
    poll_stamp_ = stamp;
    ++polls_;
    // The reading, stamp and count are already stored, so a poll without an instant still shows in
    // the verdicts and only the survey goes without it.
    if (!at.isValid()) return;
    // A value the meter sent as no number would make the interval's means none.
    const auto finite = [](const BlockReading& b) {
        return std::isfinite(b.u) && std::isfinite(b.thd_u) && std::isfinite(b.f_u);
    };
    if (!std::all_of(reading.phases.begin(), reading.phases.end(), finite) ||
        !finite(reading.total))
        return;
    latest_interval_ = survey_interval(at);
    SurveyPoll p{at.toSecsSinceEpoch(), latest_interval_, {}, {}, reading.total.f_u};
    for (std::size_t k = 0; k < 3; ++k)
        p.u[k] = reading.phases[k].u, p.thd_u[k] = reading.phases[k].thd_u;
    // Done per poll, before averaging: a 0 among values of 50 Hz would pull the interval's mean
    // down, and result() passes on no phase frequency to fall back on.
    if (p.f <= 0) p.f = reading.phases[0].f_u; // as the one-poll check takes it
    survey_.add(p);
}

void SiteSurvey::take_poll(const platform::Workbook& history, int row, const QDateTime& at) {
    take_poll(reading_of(history, row), history.text(1, row, 1), at);
}

SurveyResult SiteSurvey::interval_survey() const {
    const auto span = survey_.span();
    // Without a timed poll the result still lists the quantities, none of them passing.
    if (!span) return survey_.result(nominal_, 0);
    // The interval the first poll fell in was cut short by the survey's
    // start, not by a gap: the period begins after it unless it counts.
    const qint64 from =
        survey_.counts(span->first) ? span->first : span->first + kSurveyIntervalSeconds;
    // When only that short first interval was polled, from lies after latest_interval_ and the
    // difference is negative; the period is then 0. From 08:10 to a latest interval of 08:30 it is
    // 2.
    const int period =
        static_cast<int>(std::max<qint64>(0, latest_interval_ - from) / kSurveyIntervalSeconds);
    return survey_.result(nominal_, period, from, latest_interval_);
}

void SiteSurvey::take_harmonics(std::vector<QualityRow> rows, const QDateTime& when) {
    harmonics_ = std::move(rows);
    harmonics_time_ = when;
}

std::vector<Verdict> SiteSurvey::verdicts() const {
    if (!latest_) return {};
    // first_ is set with the very first poll, so it holds a reading whenever latest_ does. After a
    // single poll both are the same reading.
    return check_wiring(*latest_, &*first_, nominal_);
}

std::vector<QualityRow> SiteSurvey::quality() const {
    std::vector<QualityRow> rows;
    if (latest_) rows = check_quality(*latest_, nominal_);
    const auto summary = harmonic_summary(harmonics_);
    rows.insert(rows.end(), summary.begin(), summary.end());
    // An order beyond its limit may appear twice, once in its phase's summary row and once here
    // with its own value and limit. Harmonics alone, without a poll, also give rows.
    std::copy_if(harmonics_.begin(), harmonics_.end(), std::back_inserter(rows),
                 [](const QualityRow& row) { return !row.within(); });
    return rows;
}

Severity SiteSurvey::overall() const {
    // The namespace is needed: inside the class, the plain name finds this member and not the free
    // function.
    return diagnostics::overall(verdicts(), quality());
}

ReportContent report_content(const SiteSurvey& survey, const QString& link, const QDateTime& made) {
    ReportContent c;
    c.made = made;
    c.identification = survey.identification();
    c.link = link;
    c.nominal = survey.nominal();
    c.polls = survey.polls();
    c.poll_stamp = survey.poll_stamp();
    c.harmonics_time = survey.harmonics_time();
    c.overall = survey.overall();
    c.verdicts = survey.verdicts();
    // Left unset without a poll, so that a report can tell no phasors from phasors of zero length.
    if (survey.latest()) c.phasors = phasors_of(*survey.latest());
    c.quality = survey.quality();
    return c;
}

} // namespace dpm::diagnostics
