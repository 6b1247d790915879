#pragma once
// The indicative power-quality check against the limits of EN 50160 for
// low-voltage supply: voltage within ±10 % of the nominal, frequency 50 Hz
// ± 1 %, THD-U at most 8 %, each voltage harmonic 2-25 at most its limit,
// and voltage unbalance at most 2 %, here taken from the magnitudes as the
// largest deviation of a phase voltage from the mean of the three, over that
// mean (the meter measures no voltage angles, so no negative-sequence ratio).
// Over a survey the limits hold for a share of the 10-minute intervals (95 %
// of a week's, the frequency's 99.5 % of a year's), and voltage and frequency
// also have a band for all of them (+10/−15 % of the nominal, 47-52 Hz).
// Indicative only: the meter's measurement method is not known to be
// IEC 61000-4-30 class S or A.

#include "diagnostics/wiring_check.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace dpm::diagnostics {

// "A相", "B相", "C相" for 1..3 (in the interface language), empty otherwise.
QString quality_phase_name(int phase);

// Voltage harmonic limits in percent of the fundamental, orders 2..25.
double harmonic_limit(int order);

// The texts of the rows are in the interface language (dpm-cli installs no
// translation: Chinese there).
struct QualityRow {
    QString quantity; // "A相电压", "频率", "B相 5次谐波", ...
    double value;
    QString unit;
    double low, high; // the limit: value within [low, high]
    int phase = 0;    // a harmonic order's row: its phase 1..3
    // Over a survey: the share of the intervals (per mille) that [low, high]
    // must hold, and the band that must hold every interval, where one is set.
    int share_permille = 950;
    std::optional<std::pair<double, double>> all_band = std::nullopt;
    bool within() const { return value >= low && value <= high; }
    QString limit_text() const; // "207.0-253.0 V"
    QString value_text() const; // "230.12 V"
};

// The limits on one poll.
std::vector<QualityRow> check_quality(const Reading& reading, double nominal_u = 230);
// The harmonic orders 2-25 of one phase (percent of the fundamental by order,
// index 0 = order 1), as a harmonics acquisition reads them.
std::vector<QualityRow> check_harmonics(int phase, const std::vector<double>& percent_by_order);

// Largest deviation of a phase voltage from the mean of the three, over the mean, in percent.
double voltage_unbalance(const Reading& reading);

// "仅供参考：仪表的测量方法未知是否符合IEC 61000-4-30 S级或A级"
QString indicative_note();

} // namespace dpm::diagnostics
