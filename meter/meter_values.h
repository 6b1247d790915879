#pragma once
// What the virtual meter measures: a plausible three-phase supply (about
// 230 V, a few amperes, power factor near 0.9, 50 Hz) that varies slowly with
// time, energies that grow, and a harmonic spectrum from which both the
// harmonic blocks and the sampled waveforms are derived, so the two agree.

#include <QString>

#include <array>

namespace dpm::meter {

// Installation faults the meter then measures (phases 1..3, 0 for none): a
// current transformer mounted backwards, the currents of two phases swapped
// (each measured against the other's voltage), a voltage lead lost, a
// current transformer ratio set wrong in the meter; and the supply's
// frequency, voltage distortion (THD-U in percent; 0 keeps the meter's own
// slight distortion) and voltage unbalance (percent: phase A this much above
// the mean, B and C half as much below).
struct Installation {
    int ct_reversed = 0;
    int swap_a = 0, swap_b = 0;
    int lost_voltage = 0;
    // The meter's currents, powers and energies read this many times what
    // flows: its ratio set this many times the transformer's (40: a 5/5 A
    // transformer set up as 200/5; 0.025: a 200/5 A one set up as 5/5).
    double ct_factor = 1.0;
    double frequency = 50.0;
    double thd_u = 0;
    double unbalance = 0;
};
// The installation of every meter that has none of its own.
void set_installation(const Installation& installation);
const Installation& default_installation();
// "ct-reversed:B", "swap:AB", "lost-voltage:C" added to `installation`; false when not understood.
bool parse_wiring(const QString& text, Installation& installation);

// The 26 core quantities of one phase (or of the total) at time t seconds,
// as a meter of `installation` measures them.
using CoreValues = std::array<float, 26>;
CoreValues phase_values(double t, int phase,
                        const Installation& installation = default_installation());
CoreValues total_values(double t, const Installation& installation = default_installation());

// Harmonic content in percent of the fundamental, orders 1..63.
double voltage_harmonic(int order, const Installation& installation = default_installation());
double current_harmonic(int order);
// THD in percent of the fundamental from the spectrum above (orders 2..50).
double voltage_thd(const Installation& installation = default_installation());
double current_thd();

} // namespace dpm::meter
