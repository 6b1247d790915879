#include "meter_values.h"

#include <cmath>
#include <numbers>

namespace dpm::meter {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;

double thd(double (*h)(int)) {
    double sum = 0;
    for (int n = 2; n <= 50; ++n)
        sum += h(n) * h(n);
    return std::sqrt(sum); // percent, since h(1) is 100
}

// Average active power of one phase, for the energy counters.
constexpr double kNominalPower = 230.0 * 4.4 * 0.9;
} // namespace

// Odd orders fall off exponentially, even ones are small: a slightly
// distorted supply whose sampled waveform stays smooth (a power law such as
// 1/n or 1/n^2 draws the corners of a square or triangle wave).
double voltage_harmonic(int order) {
    if (order == 1) return 100.0;
    return order % 2 ? 2.5 * std::exp(-(order - 3) / 2.5) : 0.1 * std::exp(-order / 4.0);
}

double current_harmonic(int order) {
    if (order == 1) return 100.0;
    return order % 2 ? 9.0 * std::exp(-(order - 3) / 3.0) : 0.3 * std::exp(-order / 4.0);
}

double voltage_thd() {
    return thd(voltage_harmonic);
}
double current_thd() {
    return thd(current_harmonic);
}

CoreValues phase_values(double t, int phase) {
    const double u = 230.0 + 1.5 * std::sin(kTwoPi * t / 40.0 + phase);
    const double i = 4.0 + 0.2 * phase + 0.6 * std::sin(kTwoPi * t / 25.0 + 2.0 * phase);
    const double pf = 0.9 + 0.03 * std::sin(kTwoPi * t / 60.0 + phase);
    const double s = u * i;
    const double p = s * pf;
    const double q = std::sqrt(std::max(0.0, s * s - p * p));
    const double angle = std::acos(pf) * 180.0 / std::numbers::pi;
    const double f = 50.0 + 0.02 * std::sin(kTwoPi * t / 17.0);
    const double hours = t / 3600.0;
    const double energy = 12345.67 * phase + kNominalPower * hours; // Wh
    const double ah = 100.0 * phase + 4.4 * hours;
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
            static_cast<float>(voltage_thd()),
            static_cast<float>(current_thd()),
            1.0f,
            static_cast<float>(energy),
            static_cast<float>(energy - 12.34),
            12.34f,
            static_cast<float>(ah),
            static_cast<float>(ah - 1.5),
            1.5f};
}

CoreValues total_values(double t) {
    CoreValues sum{};
    for (int phase = 1; phase <= 3; ++phase) {
        const auto v = phase_values(t, phase);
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
