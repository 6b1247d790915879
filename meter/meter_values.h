#pragma once
// What the virtual meter measures: a plausible three-phase supply (about
// 230 V, a few amperes, power factor near 0.9, 50 Hz) that varies slowly with
// time, energies that grow, and a harmonic spectrum from which both the
// harmonic blocks and the sampled waveforms are derived, so the two agree.

#include <array>

namespace dpm::meter {

// The 26 core quantities of one phase (or of the total) at time t seconds.
using CoreValues = std::array<float, 26>;
CoreValues phase_values(double t, int phase); // phase 1..3
CoreValues total_values(double t);

// Harmonic content in percent of the fundamental, orders 1..63.
double voltage_harmonic(int order);
double current_harmonic(int order);
// THD in percent of the fundamental from the spectrum above (orders 2..50).
double voltage_thd();
double current_thd();

} // namespace dpm::meter
