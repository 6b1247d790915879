#include "agent/quantities.h"

#include <charconv>
#include <cmath>

namespace dpm::agent {

// The block's 26 values, in the meter's order: U, I, P, Q, S, PF, angle,
// f(U), f(I), four peaks, two power peaks, crest U, crest I, THD-U, THD-I,
// integration time, energy total, import, export, then three ampere-hour
// counters. Peaks, crest factors and ampere-hours are the meter's reserve
// values and are not published.
const std::array<Quantity, 13> kQuantities{{
    {0, "voltage", "Voltage", "V", "voltage", false, "dpm_voltage_volts", 1,
     "Phase voltage (total: the mean of the phases)."},
    {1, "current", "Current", "A", "current", false, "dpm_current_amperes", 1,
     "Phase current (total: the mean of the phases)."},
    {2, "active_power", "Active power", "W", "power", false, "dpm_active_power_watts", 1,
     "Active power."},
    {3, "reactive_power", "Reactive power", "var", "reactive_power", false,
     "dpm_reactive_power_vars", 1, "Reactive power."},
    {4, "apparent_power", "Apparent power", "VA", "apparent_power", false,
     "dpm_apparent_power_voltamperes", 1, "Apparent power."},
    {5, "power_factor", "Power factor", "", "power_factor", false, "dpm_power_factor_ratio", 1,
     "Power factor."},
    {6, "angle", "Angle I-U", "°", "", false, "dpm_phase_angle_degrees", 1,
     "Angle of the current against the voltage."},
    {7, "frequency", "Frequency", "Hz", "frequency", false, "dpm_frequency_hertz", 1,
     "Voltage frequency."},
    {17, "thd_voltage", "THD voltage", "%", "", false, "dpm_voltage_thd_ratio", 0.01,
     "Total harmonic distortion of the voltage."},
    {18, "thd_current", "THD current", "%", "", false, "dpm_current_thd_ratio", 0.01,
     "Total harmonic distortion of the current."},
    {20, "energy", "Active energy", "Wh", "energy", true, "dpm_active_energy_joules_total", 3600,
     "Active energy counter."},
    {21, "energy_import", "Active energy import", "Wh", "energy", true,
     "dpm_active_energy_import_joules_total", 3600, "Imported active energy counter."},
    {22, "energy_export", "Active energy export", "Wh", "energy", true,
     "dpm_active_energy_export_joules_total", 3600, "Exported active energy counter."},
}};

const std::array<const char*, 4> kPhases{"a", "b", "c", "total"};

QString Sample::key() const {
    return QString::fromLatin1(quantity->key) + QLatin1Char('_') +
           QString::fromLatin1(kPhases[static_cast<std::size_t>(block)]);
}

namespace {
// The meter sends singles: seven significant digits, not the double a single
// widens to. Through the C locale's form both ways (printf and strtod follow
// the process's locale).
double as_sent(double v) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 7);
    double back = v;
    std::from_chars(text, written.ptr, back);
    return back;
}
} // namespace

std::vector<Sample> samples(const std::array<link::Values, 4>& blocks) {
    std::vector<Sample> out;
    for (int b = 0; b < 4; ++b) {
        const link::Values& v = blocks[static_cast<std::size_t>(b)];
        for (const Quantity& q : kQuantities) {
            const auto k = static_cast<std::size_t>(q.value);
            if (k < v.size() && std::isfinite(v[k])) out.push_back({&q, b, as_sent(v[k])});
        }
    }
    return out;
}

} // namespace dpm::agent
