#include "meter_values.h"

#include <QStringList>

#include <array>
#include <cmath>
#include <numbers>

namespace dpm::meter {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;

template <class Harmonic> double thd(Harmonic h) {
    double sum = 0;
    for (int n = 2; n <= 50; ++n)
        sum += h(n) * h(n);
    return std::sqrt(sum); // percent, since h(1) is 100
}

// Average active power of one phase, for the energy counters.
constexpr double kNominalPower = 230.0 * 4.4 * 0.9;

Installation g_installation;
} // namespace

void set_installation(const Installation& installation) {
    g_installation = installation;
}

const Installation& default_installation() {
    return g_installation;
}

bool parse_wiring(const QString& text, Installation& installation) {
    const QStringList parts = text.trimmed().toUpper().split(QLatin1Char(':'));
    if (parts.size() != 2) return false;
    const auto phase = [](QChar c) {
        return c >= QLatin1Char('A') && c <= QLatin1Char('C') ? c.unicode() - 'A' + 1 : 0;
    };
    const QString& which = parts[1];
    if (parts[0] == QLatin1String("CT-REVERSED") && which.size() == 1 && phase(which[0])) {
        installation.ct_reversed = phase(which[0]);
        return true;
    }
    if (parts[0] == QLatin1String("LOST-VOLTAGE") && which.size() == 1 && phase(which[0])) {
        installation.lost_voltage = phase(which[0]);
        return true;
    }
    if (parts[0] == QLatin1String("SWAP") && which.size() == 2 && phase(which[0]) &&
        phase(which[1]) && which[0] != which[1]) {
        installation.swap_a = phase(which[0]);
        installation.swap_b = phase(which[1]);
        return true;
    }
    return false;
}

// Odd orders fall off exponentially, even ones are small: a slightly
// distorted supply whose sampled waveform stays smooth (a power law such as
// 1/n or 1/n^2 draws the corners of a square or triangle wave).
double own_voltage_harmonic(int order) {
    return order % 2 ? 2.5 * std::exp(-(order - 3) / 2.5) : 0.1 * std::exp(-order / 4.0);
}

// A supply distorted by many rectifier loads: the 5th leads, then the 7th
// and 3rd, the 11th and 13th; little even content and nothing above the 25th.
double distorted_shape(int order) {
    static constexpr std::array<double, 26> shape = {
        0,    0, 0.1,  0.5, 0.05, 1.0, 0,   0.6, 0,    0.1, 0,    0.35, 0,
        0.25, 0, 0.05, 0,   0.15, 0,   0.1, 0,   0.03, 0,   0.05, 0,    0.05};
    return order < static_cast<int>(shape.size()) ? shape[order] : 0.0;
}

double voltage_harmonic(int order, const Installation& installation) {
    if (order == 1) return 100.0;
    const double target = installation.thd_u;
    if (target <= 0) return own_voltage_harmonic(order);
    static const double shape_thd = [] {
        double sum = 0;
        for (int n = 2; n <= 50; ++n)
            sum += distorted_shape(n) * distorted_shape(n);
        return std::sqrt(sum);
    }();
    return distorted_shape(order) * target / shape_thd;
}

double current_harmonic(int order) {
    if (order == 1) return 100.0;
    return order % 2 ? 9.0 * std::exp(-(order - 3) / 3.0) : 0.3 * std::exp(-order / 4.0);
}

double voltage_thd(const Installation& installation) {
    return thd([&installation](int order) { return voltage_harmonic(order, installation); });
}
double current_thd() {
    return thd(current_harmonic);
}

CoreValues phase_values(double t, int phase, const Installation& w) {
    const double share = phase == 1 ? 1.0 : -0.5; // of the unbalance
    double u = 230.0 * (1 + share * w.unbalance / 100) + 1.5 * std::sin(kTwoPi * t / 40.0 + phase);
    if (w.lost_voltage == phase) u = 0.3; // what a floating input picks up
    // What flows, as the meter reads it through its ratio.
    const double i =
        w.ct_factor * (4.0 + 0.2 * phase + 0.6 * std::sin(kTwoPi * t / 25.0 + 2.0 * phase));
    const double load_pf = 0.9 + 0.03 * std::sin(kTwoPi * t / 60.0 + phase);
    // The angle I-U as measured: the load's, turned by a reversed transformer
    // or by measuring the current against another phase's voltage.
    double angle = std::acos(load_pf) * 180.0 / std::numbers::pi;
    if (w.ct_reversed == phase) angle = std::remainder(angle + 180.0, 360.0);
    if (w.swap_a == phase) angle = std::remainder(angle + 120.0, 360.0);
    if (w.swap_b == phase) angle = std::remainder(angle - 120.0, 360.0);
    const double pf = std::cos(angle * std::numbers::pi / 180.0);
    const double s = u * i;
    const double p = s * pf;
    const double q = s * std::sin(angle * std::numbers::pi / 180.0);
    const double f = w.frequency + 0.02 * std::sin(kTwoPi * t / 17.0);
    const double hours = t / 3600.0;
    // The counters count through the same ratio.
    const double energy = w.ct_factor * (12345.67 * phase + kNominalPower * hours); // Wh
    const double ah = w.ct_factor * (100.0 * phase + 4.4 * hours);
    const double root2 = std::numbers::sqrt2;
    return {static_cast<float>(u),
            static_cast<float>(i),
            static_cast<float>(p),
            static_cast<float>(q),
            static_cast<float>(s),
            static_cast<float>(pf),
            static_cast<float>(angle),
            static_cast<float>(f),
            static_cast<float>(f),
            static_cast<float>(u * root2),
            static_cast<float>(-u * root2),
            static_cast<float>(i * root2),
            static_cast<float>(-i * root2),
            static_cast<float>(p * 2),
            0.0f,
            static_cast<float>(root2),
            static_cast<float>(root2),
            static_cast<float>(voltage_thd(w)),
            static_cast<float>(current_thd()),
            1.0f,
            static_cast<float>(energy),
            static_cast<float>(energy - 12.34 * w.ct_factor),
            static_cast<float>(12.34 * w.ct_factor),
            static_cast<float>(ah),
            static_cast<float>(ah - 1.5 * w.ct_factor),
            static_cast<float>(1.5 * w.ct_factor)};
}

CoreValues total_values(double t, const Installation& installation) {
    CoreValues sum{};
    for (int phase = 1; phase <= 3; ++phase) {
        const auto v = phase_values(t, phase, installation);
        for (std::size_t k = 0; k < v.size(); ++k)
            sum[k] += v[k];
    }
    CoreValues total = sum;
    // Voltages, currents, angles, frequencies and crest factors are averaged; powers and energies
    // add up.
    for (std::size_t k : {0, 1, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19})
        total[k] = sum[k] / 3;
    total[5] = sum[4] > 0 ? sum[2] / sum[4] : 0.0f;
    return total;
}

} // namespace dpm::meter
