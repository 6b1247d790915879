#pragma once
// The wiring and consistency check: from the four regular blocks of a poll
// (phases A, B, C and the total), do the quantities agree with each other and
// with a sound installation? Each rule gives a verdict in the operator's words
// with the numbers behind it. The tolerances are the one table kTolerances;
// those a distorted wave legitimately breaks widen with its THD.

#include <QString>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace dpm::diagnostics {

// One block: a phase or the total.
struct BlockReading {
    double u = 0, i = 0, p = 0, q = 0, s = 0, pf = 0, angle = 0; // V, A, W, var, VA, -, degrees
    double f_u = 0, f_i = 0;                                     // Hz
    double crest_u = 0, crest_i = 0;
    double thd_u = 0, thd_i = 0;                             // percent
    double energy = 0, energy_import = 0, energy_export = 0; // Wh
};

struct Reading {
    std::array<BlockReading, 3> phases;
    BlockReading total;
};

// The 26 values of a block in the meter's order.
BlockReading block_reading(std::span<const double> values);

enum class Severity { Good, Warning, Fault };

struct Verdict {
    const char* rule; // the rule's name, for scripts: "ct-reversed", "s-ui", ...
    Severity severity;
    int phase; // 1..3, 0 for the total or the installation
    QString text;
};

struct Tolerances {
    double relative = 0.02;        // S = U·I, P = S·PF, totals against phases
    double power_triangle = 0.03;  // sqrt(P² + Q²) against S on a clean wave
    double pf_cos = 0.02;          // PF against cos(angle) on a clean wave
    double crest = 0.1;            // around √2 ...
    double clean_thd = 5.0;        // ... when THD is below this percent
    double lost_voltage = 0.1;     // U below this share of the nominal
    double flowing_current = 0.05; // A: a current that flows
    double no_load = 0.02;         // A: no current at all ...
    double loaded_elsewhere = 0.5; // ... while another phase carries more than this
    double swapped_angle = 120;    // an angle this far (±) from 0 ...
    double swapped_band = 30;      // ... within this band: another phase's voltage
    double partner_angle = 60;     // a reversed current of the swapped phase's partner
    double frequency_low = 49.5, frequency_high = 50.5;
};
inline constexpr Tolerances kTolerances{};

// The verdicts on `now`, and with `before` (an earlier poll) the energy rule.
// `nominal_u` is the supply's nominal phase voltage.
std::vector<Verdict> check_wiring(const Reading& now, const Reading* before = nullptr,
                                  double nominal_u = 230);

Severity worst(const std::vector<Verdict>& verdicts);
// "正常", "注意", "故障".
QString severity_word(Severity s);

} // namespace dpm::diagnostics
