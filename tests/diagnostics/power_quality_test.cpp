// The indicative power-quality limits: each breach is found on its row, a
// supply at the limits (THD-U 8 %) passes, and the virtual meter's spectrum
// is within every harmonic limit.

#include "diagnostics/power_quality.h"
#include "meter_values.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dpm::diagnostics;

namespace {

// A supply well inside the limits, on which each case changes only what it names. Of the total
// only the frequency is set, which is where the frequency cases make their change.
Reading supply() {
    Reading r;
    for (auto& b : r.phases)
        b.u = 230, b.f_u = 50, b.thd_u = 3;
    r.total.f_u = 50;
    return r;
}

// Keeps the order of the rows, so the expected lists must follow the order in which the checks
// produce them.
std::vector<QString> breaches(const std::vector<QualityRow>& rows) {
    std::vector<QString> out;
    for (const QualityRow& row : rows)
        if (!row.within()) out.push_back(row.quantity);
    return out;
}

} // namespace

TEST(PowerQuality, EachBreachIsFoundOnItsRow) {
    // One change can breach more than one row. With A at 255 V, B at 200 V and C at 230 V the mean
    // is 228.3 V and B is 28.3 V off it, about 12 %, so the unbalance is listed beside the two
    // voltages.
    const struct {
        const char* name;
        std::function<void(Reading&)> change;
        std::vector<QString> breached;
    } cases[] = {
        {"healthy", [](Reading&) {}, {}},
        {"at the limits",
         [](Reading& r) {
             r.phases[0].u = 207, r.phases[1].u = 212, r.phases[2].u = 211; // unbalance 1.6 %
             for (auto& b : r.phases)
                 b.thd_u = 8;
             r.total.f_u = 50.5;
         },
         {}},
        {"low and high voltage",
         [](Reading& r) { r.phases[1].u = 200, r.phases[0].u = 255; },
         {"A相电压", "B相电压", "电压不平衡度（幅值）"}},
        {"frequency", [](Reading& r) { r.total.f_u = 49.2; }, {"频率"}},
        {"THD-U", [](Reading& r) { r.phases[2].thd_u = 9; }, {"C相电压总谐波畸变率"}},
        {"unbalance 2.9 %", [](Reading& r) { r.phases[2].u = 220; }, {"电压不平衡度（幅值）"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reading r = supply();
        c.change(r);
        EXPECT_EQ(breaches(check_quality(r)), c.breached);
    }
    Reading r = supply();
    r.phases[2].u = 220;
    // The unbalance is the largest distance from the mean divided by the mean: C is 6.67 V away, A
    // and B only 3.33 V, which gives 2.94 %.
    EXPECT_NEAR(voltage_unbalance(r), 100 * (226.6667 - 220) / 226.6667, 1e-3) << "C is furthest";
}

TEST(PowerQuality, HarmonicOrdersAgainstTheirLimits) {
    // Order n is stored at index n - 1, with the fundamental of 100 at index 0, so the values read
    // as percentages of it.
    std::vector<double> spectrum(50, 0.0);
    spectrum[0] = 100;
    for (int order = 2; order <= 25; ++order)
        spectrum[static_cast<std::size_t>(order - 1)] = harmonic_limit(order); // at the limit
    // A value equal to its limit passes; only one above it is a breach.
    EXPECT_TRUE(breaches(check_harmonics(1, spectrum)).empty());
    EXPECT_EQ(check_harmonics(1, spectrum).size(), 24u) << "orders 2 to 25";
    spectrum[4] = 7.0;  // 5th, limit 6 %
    spectrum[14] = 0.6; // 15th, limit 0.5 %
    spectrum[1] = 2.5;  // 2nd, limit 2 %
    // The rows come in ascending order, whatever order the values were set in.
    EXPECT_EQ(breaches(check_harmonics(2, spectrum)),
              (std::vector<QString>{"B相 2次谐波", "B相 5次谐波", "B相 15次谐波"}));

    // The virtual meter's own spectrum, and its distorted supply at and beyond THD-U 8 %.
    const auto virtual_meter = [](double thd_u) {
        // The installation is global to the virtual meter, so it is set back to the default before
        // the lambda returns; otherwise later tests in the same process would see a distorted
        // supply.
        dpm::meter::Installation installation;
        installation.thd_u = thd_u;
        dpm::meter::set_installation(installation);
        std::vector<double> spectrum;
        for (int order = 1; order <= 50; ++order)
            spectrum.push_back(dpm::meter::voltage_harmonic(order));
        EXPECT_NEAR(dpm::meter::voltage_thd(), thd_u > 0 ? thd_u : 2.8, 0.05);
        dpm::meter::set_installation({});
        return breaches(check_harmonics(3, spectrum));
    };
    EXPECT_TRUE(virtual_meter(0).empty());
    EXPECT_TRUE(virtual_meter(8).empty());
    // At 10 % only the 5th order is over its limit; at 14 % four more orders follow.
    EXPECT_EQ(virtual_meter(10), (std::vector<QString>{"C相 5次谐波"}));
    EXPECT_EQ(virtual_meter(14), (std::vector<QString>{"C相 3次谐波", "C相 5次谐波", "C相 7次谐波",
                                                       "C相 11次谐波", "C相 15次谐波"}));
}
