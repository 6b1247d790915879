#pragma once
// What the diagnostics window shows and its report prints, apart from any
// widget: the latest poll with its wiring verdicts, power-quality rows and
// phasors, the survey of the polls' 10-minute intervals, the voltage
// harmonics of the latest acquisition, and the meter's identification.
// dpm-cli check keeps its polls here too.

#include "diagnostics/power_quality.h"
#include "diagnostics/quality_survey.h"
#include "diagnostics/wiring_check.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace dpm::platform {
class Workbook;
}

namespace dpm::diagnostics {

// A poll's four blocks as the history row `row` holds them.
Reading reading_of(const platform::Workbook& history, int row);

// The voltage harmonics 2-25 of the three phases of a harmonic workbook
// against their limits; empty when the workbook holds no acquisition.
std::vector<QualityRow> harmonic_rows(const platform::Workbook& book);
// One row per phase: the order nearest its limit, its value as a percentage
// of that limit (within when at most 100 %).
std::vector<QualityRow> harmonic_summary(const std::vector<QualityRow>& harmonic_rows);

// A phasor: magnitude (V or A) and angle in degrees, counter-clockwise.
struct Phasor {
    double magnitude = 0;
    double degrees = 0;  // as drawn
    double measured = 0; // a current's angle I-U as the meter gave it
};
struct Phasors {
    std::array<Phasor, 3> voltage, current;
};
// The meter measures no angle between the voltages: they are drawn at the
// standard sequence (0°, −120°, +120°). Each current is turned from its
// voltage by the measured angle I-U, by which a current lags its voltage (a
// positive angle goes with positive reactive power, an inductive load).
Phasors phasors_of(const Reading& reading);

// The wiring verdicts together with the power-quality rows: a limit
// exceeded is a warning, the check being indicative.
Severity overall(const std::vector<Verdict>& verdicts, const std::vector<QualityRow>& quality);

class SiteSurvey {
public:
    // The supply's nominal phase voltage, for both checks.
    void set_nominal(double volts) { nominal_ = volts; }
    double nominal() const { return nominal_; }

    // A poll read; the first one stays for the rule on energy counters. One
    // with the instant it was read at also counts for the survey.
    void take_poll(const Reading& reading, const QString& stamp, const QDateTime& at = {});
    // The poll that wrote row `row` of the history grid, with the row's time stamp.
    void take_poll(const platform::Workbook& history, int row, const QDateTime& at = {});
    void take_harmonics(std::vector<QualityRow> rows, const QDateTime& when);
    void set_identification(const QString& text) { identification_ = text; }

    const std::optional<Reading>& latest() const { return latest_; }
    int polls() const { return polls_; }
    QString poll_stamp() const { return poll_stamp_; }
    QDateTime harmonics_time() const { return harmonics_time_; }
    QString identification() const { return identification_; }

    std::vector<Verdict> verdicts() const;
    // The limits on the latest poll, then per phase the harmonic order
    // nearest its limit, then every order beyond its limit.
    std::vector<QualityRow> quality() const;
    // Every order 2-25 of the three phases.
    const std::vector<QualityRow>& harmonics() const { return harmonics_; }
    Severity overall() const;
    // The polls' 10-minute intervals from the first polled to the one before
    // the latest poll's (still under way, it is not counted yet).
    SurveyResult interval_survey() const;

private:
    double nominal_ = 230;
    std::optional<Reading> first_, latest_;
    int polls_ = 0;
    QString poll_stamp_;
    QualitySurvey survey_;
    qint64 latest_interval_ = 0;
    QDateTime harmonics_time_;
    std::vector<QualityRow> harmonics_;
    QString identification_;
};

// What a commissioning report prints: the survey as it stands, the link and the time.
struct ReportContent {
    QDateTime made;
    QString identification; // "仪表型号:...软件版本:...硬件版本:..."; empty: not read
    QString link;           // "COM1（/dev/ttyUSB0），9600 bit/s，仪表地址 1"
    double nominal = 230;
    int polls = 0;
    QString poll_stamp; // as the history grid shows it
    QDateTime harmonics_time;
    Severity overall = Severity::Good;
    std::vector<Verdict> verdicts;
    std::optional<Phasors> phasors;
    std::vector<QualityRow> quality; // as SiteSurvey::quality()
};
ReportContent report_content(const SiteSurvey& survey, const QString& link, const QDateTime& made);

} // namespace dpm::diagnostics
