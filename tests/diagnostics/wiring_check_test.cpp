// The wiring check on a healthy supply and on each fault an installer makes:
// every rule has its row, and a healthy meter (also one with THD-U at 8 %,
// and the virtual meter over a minute of its values) gives no verdict; two
// faults of the virtual meter at once are each named, and on a panel of
// eight virtual meters the fault of one is named on that one alone.

#include "diagnostics/wiring_check.h"
#include "fault_plan.h"
#include "installation_options.h"
#include "meter_image.h"
#include "meter_server.h"
#include "meter_values.h"

#include <QCommandLineParser>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <string_view>
#include <utility>

using namespace dpm::diagnostics;

namespace {

constexpr double kDeg = std::numbers::pi / 180;

// One phase whose values agree with each other, so that no rule fires until a case disturbs it.
// For 230 V, 4.4 A and 25°: S = 1012, PF = 0.906, P = 917 and Q = 428, and P² + Q² = S² holds.
BlockReading phase(double u, double i, double angle, double thd_u = 2, double thd_i = 10) {
    BlockReading b;
    b.u = u, b.i = i, b.angle = angle;
    b.s = u * i;
    b.pf = std::cos(angle * kDeg);
    b.p = b.s * b.pf;
    b.q = b.s * std::sin(angle * kDeg);
    b.f_u = b.f_i = 50.0;
    b.crest_u = b.crest_i = std::numbers::sqrt2;
    b.thd_u = thd_u, b.thd_i = thd_i;
    b.energy = b.energy_import = 1000, b.energy_export = 0;
    return b;
}

// The total as the meter forms it: sums of powers, means of the rest.
void form_total(Reading& r) {
    // Built from zero and then put in place of r.total, so this can be called again after a change
    // to the phases. A case that skips it leaves the old total standing against the new phases.
    BlockReading t;
    for (const BlockReading& b : r.phases) {
        t.u += b.u / 3, t.i += b.i / 3, t.p += b.p, t.q += b.q, t.s += b.s;
        t.angle += b.angle / 3, t.f_u += b.f_u / 3, t.f_i += b.f_i / 3;
        t.crest_u += b.crest_u / 3, t.crest_i += b.crest_i / 3;
        t.thd_u += b.thd_u / 3, t.thd_i += b.thd_i / 3;
        t.energy += b.energy, t.energy_import += b.energy_import,
            t.energy_export += b.energy_export;
    }
    // The power factor comes from the summed powers, not from the mean of the three, and is 0 when
    // there is no apparent power to divide by.
    t.pf = t.s > 0 ? t.p / t.s : 0;
    r.total = t;
}

// The phases differ a little, as real loads do, but stay close enough that no rule may object.
Reading healthy() {
    Reading r;
    r.phases = {phase(230, 4.4, 25), phase(231, 4.6, 28), phase(229, 4.8, 22)};
    form_total(r);
    return r;
}

// The current of phase k (0-based) measured against another phase's voltage.
void shift_current(BlockReading& b, double by) {
    b.angle = std::remainder(b.angle + by, 360.0);
    b.pf = std::cos(b.angle * kDeg);
    b.p = b.s * b.pf;
    b.q = b.s * std::sin(b.angle * kDeg);
}

// One row of the table: the fault is applied to a healthy reading, and the remaining fields
// describe the verdict it must produce. The phase counts from 1, and 0 stands for the total or the
// whole supply.
struct Case {
    const char* name;
    std::function<void(Reading&)> fault;
    const char* rule; // expected; nullptr: no verdict at all
    Severity severity;
    int phase;
    const char* words; // in the verdict's text
};

// Faults in a phase that would also move the sums call form_total() afterwards, so the total rules
// stay quiet. The last two cases change r.total alone to set those rules off.
const Case kCases[] = {
    {"healthy", [](Reading&) {}, nullptr, Severity::Good, 0, ""},
    {"healthy at THD-U 8 % and THD-I 40 %",
     [](Reading& r) {
         for (auto& b : r.phases) {
             b.thd_u = 8, b.thd_i = 40;
             b.crest_u = 1.6, b.crest_i = 2.2;         // a distorted wave has other crest factors
             // 0.16 is the square of the 40 % THD-I, so the factor is about 0.93. PF and P shrink
             // together and P = S·PF still holds, but P² + Q² falls below S² and PF below
             // cos(angle); neither may give a verdict on a distorted wave.
             const double d = 1 / std::sqrt(1 + 0.16); // P and PF fall with the distortion
             b.pf *= d, b.p *= d, b.q *= d;
         }
         form_total(r);
     },
     nullptr, Severity::Good, 0, ""},
    {"current transformer reversed on B",
     [](Reading& r) {
         shift_current(r.phases[1], 180);
         form_total(r);
     },
     "ct-reversed", Severity::Fault, 2, "电流互感器可能接反"},
    {"voltage of B with the current of A",
     [](Reading& r) {
         // 25° + 120° = 145°, where the active power turns negative. This gives a Fault, while the
         // next case breaks the same rule with only a Warning.
         shift_current(r.phases[0], 120);
         form_total(r);
     },
     "phase-swap", Severity::Fault, 1, "电压与电流可能不同相"},
    {"power factor 0.5 on C alone",
     [](Reading& r) {
         // Moves C from 22° to exactly 60°, hence the power factor 0.50 in the text. Such an angle
         // can also be a real load, so it is only a Warning.
         shift_current(r.phases[2], 60 - 22);
         form_total(r);
     },
     "phase-swap", Severity::Warning, 3, "功率因数 0.50"},
    {"voltage lead of C lost",
     [](Reading& r) {
         BlockReading& c = r.phases[2];
         // S is worked out from the new voltage and P from the new S, in that order, leaving about
         // 1.4 VA that still agrees with U times I.
         c.u = 0.3, c.s = c.u * c.i, c.p = c.s * c.pf, c.q = 0;
         form_total(r);
     },
     "lost-voltage", Severity::Fault, 3, "电压线可能断开"},
    {"no load on B",
     [](Reading& r) {
         BlockReading& b = r.phases[1];
         // PF 1 and angle 0 agree with each other, so the idle phase is reported for its missing
         // load and not for its angle.
         b.i = 0, b.s = b.p = b.q = 0, b.pf = 1, b.angle = 0;
         form_total(r);
     },
     "no-load", Severity::Warning, 2, "无负载"},
    {"frequency 49.2 Hz",
     [](Reading& r) {
         for (auto& b : r.phases)
             b.f_u = b.f_i = 49.2;
         form_total(r);
     },
     "frequency", Severity::Warning, 0, "49.20 Hz"},
    {"S is not U times I on A",
     [](Reading& r) {
         r.phases[0].s *= 1.1;
         r.phases[0].p = r.phases[0].s * r.phases[0].pf;
         form_total(r);
     },
     "s-ui", Severity::Warning, 1, "视在功率"},
    {"P is not S times PF on B",
     [](Reading& r) {
         r.phases[1].p *= 0.9;
         form_total(r);
     },
     "p-spf", Severity::Warning, 2, "S·PF"},
    {"P² + Q² is not S² on a clean wave",
     [](Reading& r) {
         // Q goes from 412 to 618 with P at 1019, so the root of P² + Q² is about 1192 against an
         // S of 1099. At 2 % THD-U and 10 % THD-I distortion cannot explain the gap.
         r.phases[2].q *= 1.5;
         form_total(r);
     },
     "power-triangle", Severity::Warning, 3, "P²+Q²"},
    {"PF against cos(angle)",
     [](Reading& r) {
         // PF stays at 0.906, the cosine of the old 25°, while cos(45°) is 0.707.
         r.phases[0].angle = 45;
         form_total(r);
     },
     "pf-angle", Severity::Warning, 1, "cos(45.0°)"},
    {"voltage crest factor of a clean wave", [](Reading& r) { r.phases[1].crest_u = 1.8; },
     "crest-u", Severity::Warning, 2, "1.80"},
    {"total active power against the phases", [](Reading& r) { r.total.p += 200; }, "total-p",
     Severity::Warning, 0, "有功功率"},
    {"total voltage against the mean", [](Reading& r) { r.total.u = 220; }, "total-u",
     Severity::Warning, 0, "电压（平均）"},
};

// Works on a fresh reading each time, so no case sees another's fault. No earlier reading is
// passed, which leaves the energy comparison to its own test.
std::vector<Verdict> verdicts_of(const Case& c) {
    Reading r = healthy();
    c.fault(r);
    return check_wiring(r);
}

} // namespace

TEST(WiringCheck, EachFaultGivesItsVerdictAndAHealthySupplyNone) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto verdicts = verdicts_of(c);
        if (!c.rule) {
            // front() is evaluated only when the expectation fails, and then the list is not
            // empty.
            EXPECT_TRUE(verdicts.empty()) << verdicts.front().text.toStdString();
            EXPECT_EQ(worst(verdicts), Severity::Good);
            continue;
        }
        // Rule and phase must both match. Other verdicts may stand beside the expected one, within
        // the bounds checked further down.
        const auto it = std::find_if(verdicts.begin(), verdicts.end(), [&c](const Verdict& v) {
            return std::string_view(v.rule) == c.rule && v.phase == c.phase;
        });
        // Has to be an ASSERT because the iterator is dereferenced next. It also ends the whole
        // test, so the cases after a missing verdict are not run.
        ASSERT_NE(it, verdicts.end());
        EXPECT_EQ(it->severity, c.severity);
        EXPECT_TRUE(it->text.contains(QString::fromUtf8(c.words))) << it->text.toStdString();
        EXPECT_EQ(worst(verdicts), c.severity);
        for (const Verdict& v : verdicts) // the fault is named, not mistaken for another one
            EXPECT_TRUE(v.severity != Severity::Fault || std::string_view(v.rule) == c.rule)
                << v.text.toStdString();
    }
}

TEST(WiringCheck, EnergyCountersNeverGoBack) {
    Reading before = healthy(), now = healthy();
    // A's counter rises, which is normal, while B's import falls from 1000 to 998. The total
    // import then falls from 3000 to 2998, which accounts for the second verdict.
    now.phases[0].energy += 5, now.phases[1].energy_import -= 2;
    form_total(now);
    const auto verdicts = check_wiring(now, &before);
    ASSERT_EQ(verdicts.size(), 2u); // phase B and the total it is part of
    EXPECT_EQ(std::string_view(verdicts[0].rule), "energy-decreased");
    EXPECT_EQ(verdicts[0].severity, Severity::Fault);
    EXPECT_TRUE(verdicts[0].text.contains(QStringLiteral("B相正有功电能减少：1000.00 → 998.00 Wh")))
        << verdicts[0].text.toStdString();
    EXPECT_TRUE(check_wiring(before, &before).empty()) << "an unchanged counter is fine";
}

TEST(WiringCheck, TheVirtualMeterIsHealthy) {
    // Steps of 0.7 s give 86 readings, most of them between whole seconds.
    for (double t = 0; t < 60; t += 0.7) {
        Reading r;
        for (int k = 0; k < 3; ++k) {
            // The virtual meter numbers its phases from 1, the array from 0.
            const auto v = dpm::meter::phase_values(t, k + 1);
            const std::vector<double> values(v.begin(), v.end());
            r.phases[static_cast<std::size_t>(k)] = block_reading(values);
        }
        // The total is the virtual meter's own, not one from form_total(), so the total rules
        // really compare its sums and means with its phases.
        const auto total = dpm::meter::total_values(t);
        r.total = block_reading(std::vector<double>(total.begin(), total.end()));
        const auto verdicts = check_wiring(r);
        EXPECT_TRUE(verdicts.empty()) << "t = " << t << ": " << verdicts.front().text.toStdString();
    }
}

namespace {

// A minute of the virtual meter's polls as the wiring check reads them.
template <class Check> void each_virtual_poll(Check check) {
    for (double t = 0; t < 60; t += 0.7) {
        Reading r;
        for (int k = 0; k < 3; ++k) {
            const auto v = dpm::meter::phase_values(t, k + 1);
            r.phases[static_cast<std::size_t>(k)] =
                block_reading(std::vector<double>(v.begin(), v.end()));
        }
        const auto total = dpm::meter::total_values(t);
        r.total = block_reading(std::vector<double>(total.begin(), total.end()));
        check(t, check_wiring(r));
    }
}

// The installation faults the virtual meter offers (one of each kind at a time).
const char* const kMeterFaults[] = {"ct-reversed:A",  "ct-reversed:B",  "ct-reversed:C",
                                    "swap:AB",        "swap:BA",        "swap:AC",
                                    "swap:CA",        "swap:BC",        "swap:CB",
                                    "lost-voltage:A", "lost-voltage:B", "lost-voltage:C"};

using Named = std::set<std::pair<std::string, int>>; // rule and phase of each fault verdict

// How each fault must be named: a reversed transformer and a lost voltage
// lead on their phase, a swap on both its phases. A phase without voltage
// shows nothing else; a swapped phase that is also reversed shows its angle
// 60° from its partner's and is named for the reversal.
Named expected_names(const dpm::meter::Installation& i) {
    Named named;
    for (int phase = 1; phase <= 3; ++phase) {
        if (phase == i.lost_voltage)
            named.insert({"lost-voltage", phase});
        else if (phase == i.ct_reversed)
            named.insert({"ct-reversed", phase});
        else if (phase == i.swap_a || phase == i.swap_b)
            named.insert({"phase-swap", phase});
    }
    return named;
}

} // namespace

TEST(WiringCheck, EachOfTwoFaultsIsNamedWhateverElseIsWrong) {
    for (const char* first : kMeterFaults)
        for (const char* second : kMeterFaults) {
            const auto kind = [](std::string_view fault) {
                return fault.substr(0, fault.find(':'));
            };
            if (kind(first) == kind(second)) continue; // the meter holds one fault of each kind
            SCOPED_TRACE(std::string(first) + " with " + second);
            dpm::meter::Installation installation;
            ASSERT_TRUE(dpm::meter::parse_wiring(QString::fromLatin1(first), installation));
            ASSERT_TRUE(dpm::meter::parse_wiring(QString::fromLatin1(second), installation));
            dpm::meter::set_installation(installation);
            const Named expected = expected_names(installation);
            bool failed = false; // the first poll that misses is enough to see
            each_virtual_poll([&](double t, const std::vector<Verdict>& verdicts) {
                Named named;
                for (const Verdict& v : verdicts)
                    if (v.severity == Severity::Fault) named.insert({v.rule, v.phase});
                if (failed || named == expected) return;
                failed = true;
                std::string said;
                for (const Verdict& v : verdicts)
                    said += "\n  " + v.text.toStdString();
                ADD_FAILURE() << "t = " << t << ":" << said;
            });
        }
    dpm::meter::set_installation({});
}

TEST(WiringCheck, OnAPanelTheFaultOfOneMeterIsNamedOnItAlone) {
    // Eight meters on one line, as dpm-meter --addresses 1-8 makes them.
    const dpm::meter::InstallationOptions options;
    QCommandLineParser cli;
    cli.addOptions(options.all());
    ASSERT_TRUE(cli.parse({"dpm-meter", "--wiring", "3:ct-reversed:B", "--ct-factor", "5:40"}));
    const auto installations = dpm::meter::read_installations(cli, options);
    ASSERT_TRUE(installations);
    dpm::meter::MeterImage image;
    dpm::meter::FaultPlan faults;
    dpm::meter::ServerOptions bus;
    bus.more_addresses = {2, 3, 4, 5, 6, 7, 8};
    dpm::meter::MeterServer server(image, faults, bus);
    ASSERT_TRUE(dpm::meter::install(*installations, server));
    for (std::uint8_t address = 1; address <= 8; ++address) {
        SCOPED_TRACE("meter " + std::to_string(address));
        dpm::meter::MeterImage& meter = *server.image_at(address);
        Named expected;
        if (address == 3) expected.insert({"ct-reversed", 2});
        // A ratio set 40 times too large is consistent in itself: nothing for this check to
        // name (the currents read 40 times those of the meters beside it).
        for (double t = 0; t < 60; t += 0.7) {
            meter.refresh(t);
            Reading r;
            for (int b = 0; b < 4; ++b) {
                std::vector<double> values;
                for (long k = 0; k < 26; ++k)
                    values.push_back(
                        meter.get_float(dpm::meter::MeterImage::kRegularBlocks[b] + 2 * k));
                (b < 3 ? r.phases[static_cast<std::size_t>(b)] : r.total) = block_reading(values);
            }
            const std::vector<Verdict> verdicts = check_wiring(r);
            Named named;
            for (const Verdict& v : verdicts)
                if (v.severity == Severity::Fault) named.insert({v.rule, v.phase});
            ASSERT_EQ(named, expected) << "t = " << t;
            if (address != 3) ASSERT_TRUE(verdicts.empty()) << verdicts.front().text.toStdString();
        }
    }
    dpm::meter::set_installation({});
}
