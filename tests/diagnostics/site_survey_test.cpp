// What the diagnostics window draws and sums up: the phasors' angles (a
// positive measured angle I-U is a current lagging its voltage) and the
// harmonic order nearest its limit on each phase.

#include "diagnostics/site_survey.h"

#include <gtest/gtest.h>

using namespace dpm::diagnostics;

TEST(SiteSurvey, CurrentsAreTurnedFromTheirVoltagesByTheMeasuredAngle) {
    const struct {
        const char* name;
        int phase;
        double measured;
        double drawn; // the current's angle on the diagram
    } cases[] = {
        {"A lagging 30°", 1, 30, -30},
        {"A leading 20°", 1, -20, 20},
        {"B with its transformer reversed", 2, 210, 30},
        {"A measured against B's voltage", 1, 150, -150},
        {"C in phase", 3, 0, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reading r;
        for (auto& b : r.phases)
            b.u = 230, b.i = 5;
        r.phases[static_cast<std::size_t>(c.phase - 1)].angle = c.measured;
        const Phasors p = phasors_of(r);
        EXPECT_DOUBLE_EQ(p.voltage[0].degrees, 0);
        EXPECT_DOUBLE_EQ(p.voltage[1].degrees, -120);
        EXPECT_DOUBLE_EQ(p.voltage[2].degrees, 120);
        const Phasor& i = p.current[static_cast<std::size_t>(c.phase - 1)];
        EXPECT_NEAR(i.degrees, c.drawn, 1e-9);
        EXPECT_DOUBLE_EQ(i.measured, c.measured) << "the label gives the meter's angle";
    }
}

TEST(SiteSurvey, EachPhaseIsSummedUpByTheOrderNearestItsLimit) {
    std::vector<double> spectrum(50, 0.0);
    spectrum[0] = 100;
    spectrum[2] = 4.0;   // 3rd: 80 % of 5 %
    spectrum[14] = 0.45; // 15th: 90 % of 0.5 %
    std::vector<QualityRow> rows = check_harmonics(1, spectrum);
    spectrum[4] = 7.2; // 5th: 120 % of 6 %
    const auto c = check_harmonics(3, spectrum);
    rows.insert(rows.end(), c.begin(), c.end());

    const auto summary = harmonic_summary(rows);
    ASSERT_EQ(summary.size(), 2u) << "phase B was not judged (no fundamental)";
    EXPECT_EQ(summary[0].quantity, QStringLiteral("A相 2～25次谐波（最接近限值：15次）"));
    EXPECT_NEAR(summary[0].value, 90, 1e-9);
    EXPECT_TRUE(summary[0].within());
    EXPECT_EQ(summary[1].quantity, QStringLiteral("C相 2～25次谐波（最接近限值：5次）"));
    EXPECT_NEAR(summary[1].value, 120, 1e-9);
    EXPECT_FALSE(summary[1].within());
}
