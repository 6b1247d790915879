/*
 * Judges one poll by comparing its quantities with each other and, when an earlier poll is given,
 * with that one. check_wiring() makes a Checker for the reading; patterns() sorts each phase into
 * a Seen and weighs the phases against each other, then consistency() tests the arithmetic within
 * each phase, totals() the sums and energies() the counters. The rules report through add(), so
 * the verdicts stand in the order of these calls, not by severity. worst() reduces the list to one
 * severity.
 */
#include "diagnostics/wiring_check.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dpm::diagnostics {

namespace {

// The index is clamped, so a number outside 0..3 gives the nearest name instead of reading past
// the table: 4 reads as phase C. The table holds source texts only and each call looks up the
// translation, so a translator installed later still takes effect.
QString phase_name(int phase) {
    static const char* const kNames[] = {
        QT_TRANSLATE_NOOP("dpm::diagnostics", "总"), QT_TRANSLATE_NOOP("dpm::diagnostics", "A相"),
        QT_TRANSLATE_NOOP("dpm::diagnostics", "B相"), QT_TRANSLATE_NOOP("dpm::diagnostics", "C相")};
    return QCoreApplication::translate("dpm::diagnostics", kNames[std::clamp(phase, 0, 3)]);
}

// The text has to be marked with QT_TRANSLATE_NOOP in this same context; without a translation the
// lookup hands the source text back.
QString word(const char* text) {
    return QCoreApplication::translate("dpm::diagnostics", text);
}

QString num(double v, int decimals = 2) {
    return QString::number(v, 'f', decimals);
}

// The share by which a distorted wave lowers P and PF below the sinusoidal
// relation: 1 - 1/sqrt(1 + THD²).
double distortion(double thd_percent) {
    // At 20 % THD t is 0.2 and the share is 1 - 1/√1.04, about 0.019. At 0 % it is 0 and leaves
    // the clean-wave tolerances as they are.
    const double t = thd_percent / 100;
    return 1 - 1 / std::sqrt(1 + t * t);
}

// How a phase's current shows against its voltage.
enum class Seen {
    Idle,        // no current to judge
    LostVoltage, // current without voltage
    NoLoad,      // no current while another phase carries one
    OtherPhase,  // an angle of another phase's voltage
    Measured,    // a current and a voltage whose powers can be judged
};

bool has(const std::array<Seen, 3>& seen, Seen what) {
    return std::find(seen.begin(), seen.end(), what) != seen.end();
}

// The one phase (0..2) that shows `what`, or -1 when none or several do.
int lone(const std::array<Seen, 3>& seen, Seen what) {
    if (std::count(seen.begin(), seen.end(), what) != 1) return -1;
    return static_cast<int>(std::find(seen.begin(), seen.end(), what) - seen.begin());
}

class Checker {
public:
    Checker(const Reading& now, double nominal_u) : now_(now), nominal_(nominal_u) {}

    // The verdict keeps the bare rule pointer, so the name must outlive it; the callers pass
    // string literals.
    void add(const char* rule, Severity severity, int phase, QString text) {
        verdicts.push_back({rule, severity, phase, std::move(text)});
    }

    void consistency(const BlockReading& b, int phase) {
        const Tolerances& t = kTolerances;
        const QString who = phase_name(phase);
        const double ui = b.u * b.i;
        if (std::abs(b.s - ui) > t.relative * std::max(ui, std::abs(b.s)) + 1)
            add("s-ui", Severity::Warning, phase,
                QCoreApplication::translate("dpm::diagnostics",
                                            "%1视在功率与电压×电流不符：S = %2 VA，U·I = %3 VA")
                    .arg(who, num(b.s), num(ui)));
        // Near zero current the power factor and the angle mean little. The return also skips the
        // crest factors, the voltage's included.
        if (b.i < t.flowing_current) return; // the rest need a current
        if (std::abs(b.p - b.s * b.pf) > t.relative * std::abs(b.s) + 1)
            add("p-spf", Severity::Warning, phase,
                QCoreApplication::translate(
                    "dpm::diagnostics", "%1有功功率与视在功率×功率因数不符：P = %2 W，S·PF = %3 W")
                    .arg(who, num(b.p), num(b.s * b.pf)));
        // Distortion widens only the lower limit, since harmonics make √(P²+Q²) fall short of S
        // but never exceed it. With S = 1000 VA and 20 % THD the accepted range is about 950 to
        // 1031 VA.
        const double d = std::max(distortion(b.thd_i), distortion(b.thd_u));
        const double pq = std::hypot(b.p, b.q);
        if (pq > b.s * (1 + t.power_triangle) + 1 || pq < b.s * (1 - t.power_triangle - d) - 1)
            add("power-triangle", Severity::Warning, phase,
                QCoreApplication::translate(
                    "dpm::diagnostics",
                    "%1 P²+Q² 与 S² 不符：√(P²+Q²) = %2 VA，S = %3 VA（THD-I %4%）")
                    .arg(who, num(pq), num(b.s), num(b.thd_i, 1)));
        // Magnitudes are compared, so the signs of PF and cosine play no part here; patterns()
        // deals with reversed power. The gap is positive when PF lies below the cosine, the side
        // distortion pushes it to. At 30° (cosine 0.866) a clean wave may show 0.846 to 0.886, and
        // 20 % THD lowers the bottom to about 0.827.
        const double cos_angle = std::cos(b.angle * std::numbers::pi / 180);
        const double gap = std::abs(cos_angle) - std::abs(b.pf);
        if (gap < -t.pf_cos || gap > t.pf_cos + d)
            add("pf-angle", Severity::Warning, phase,
                QCoreApplication::translate("dpm::diagnostics",
                                            "%1功率因数与夹角不符：PF = %2，cos(%3°) = %4")
                    .arg(who, num(b.pf, 3), num(b.angle, 1), num(cos_angle, 3)));
        // A crest of 0 is also what block_reading() gives for an absent value, so only positive
        // ones are judged. Accepted is √2 ± 0.1, about 1.31 to 1.51, and only when that wave's own
        // THD is below 5 %.
        const auto crest = [&](const char* rule, const char* what, double value, double thd) {
            if (thd < t.clean_thd && value > 0 && std::abs(value - std::numbers::sqrt2) > t.crest)
                add(rule, Severity::Warning, phase,
                    QCoreApplication::translate("dpm::diagnostics",
                                                "%1%2波峰因数 %3，正弦波应约为 1.41")
                        .arg(who, word(what), num(value)));
        };
        crest("crest-u", QT_TRANSLATE_NOOP("dpm::diagnostics", "电压"), b.crest_u, b.thd_u);
        crest("crest-i", QT_TRANSLATE_NOOP("dpm::diagnostics", "电流"), b.crest_i, b.thd_i);
    }

    // What phase k shows on its own, before the phases are weighed against each other.
    Seen seen_on(std::size_t k) const {
        // The order of the tests matters. Lost voltage comes first because the angle means nothing
        // without a voltage, and NoLoad before Idle because its limit is the lower one: with 0.6 A
        // on another phase, 0.01 A is NoLoad while 0.03 A is Idle. The angle is looked at only
        // once a current flows.
        const Tolerances& t = kTolerances;
        const BlockReading& b = now_.phases[k];
        double other_i = 0;
        for (std::size_t j = 0; j < 3; ++j)
            if (j != k) other_i = std::max(other_i, now_.phases[j].i);
        if (b.u < t.lost_voltage * nominal_ && b.i >= t.flowing_current) return Seen::LostVoltage;
        if (b.i < t.no_load && other_i > t.loaded_elsewhere) return Seen::NoLoad;
        if (b.i < t.flowing_current) return Seen::Idle;
        // The band reaches from 90° to 150° on either side, both ends included.
        if (std::abs(std::abs(b.angle) - t.swapped_angle) <= t.swapped_band)
            return Seen::OtherPhase;
        return Seen::Measured;
    }

    // Two phases swap their currents, so one phase alone against another
    // phase's voltage has a partner whose current is wrong too: when it is
    // also reversed, its angle stands 60° from the swapped one's, towards the
    // phases wired right (the swapped phase is turned by ±120°, its partner
    // by ∓120° and 180°). The index of that phase, or -1.
    int reversed_partner(const std::array<Seen, 3>& seen) const {
        // With two phases in the swapped band there is no single angle to reckon a partner from,
        // so the search needs exactly one.
        const int swapped = lone(seen, Seen::OtherPhase);
        if (swapped < 0) return -1;
        const double angle = now_.phases[static_cast<std::size_t>(swapped)].angle;
        // A load at 20° puts the swapped phase at 20 + 120 = 140° and its reversed partner at 20 -
        // 120 + 180 = 80°, which is 140 - 60. copysign takes the 60° off towards zero on either
        // side, so -130° expects -70°.
        const double expected = angle - std::copysign(kTolerances.partner_angle, angle);
        int partner = -1;
        // Starting at the band's width rules out phases more than 30° from the expected angle; of
        // two that qualify the nearer wins.
        double nearest = kTolerances.swapped_band;
        for (std::size_t j = 0; j < 3; ++j) {
            if (seen[j] != Seen::Measured) continue;
            // remainder() brings the difference into ±180°, so angles that differ by whole turns
            // compare as equal: 300° against an expected -70° is 10° off, not 370°.
            const double off = std::abs(std::remainder(now_.phases[j].angle - expected, 360.0));
            if (off <= nearest) nearest = off, partner = static_cast<int>(j);
        }
        return partner;
    }

    // All three phases are classified before any is judged, because the verdict on one depends on
    // what the other two show. Each phase then gets at most one verdict from the switch; the
    // frequency is judged once for the installation.
    void patterns() {
        const Tolerances& t = kTolerances;
        const auto& ph = now_.phases;
        std::array<Seen, 3> seen{};
        for (std::size_t k = 0; k < 3; ++k)
            seen[k] = seen_on(k);
        const int partner = reversed_partner(seen);
        for (int k = 0; k < 3; ++k) {
            const BlockReading& b = ph[static_cast<std::size_t>(k)];
            const int phase = k + 1;
            const QString who = phase_name(phase);
            double other_i = 0;
            // Power drawn or sent back, as the other phases show it.
            bool drawn_elsewhere = false, sent_elsewhere = false;
            // The lowest |PF| among the other phases that carry a current, so the comparison below
            // needs each of them to be high: 0.95 and 0.7 give 0.7 and rule the verdict out.
            double other_pf = 1;
            for (int j = 0; j < 3; ++j) {
                if (j == k) continue;
                const BlockReading& o = ph[static_cast<std::size_t>(j)];
                other_i = std::max(other_i, o.i);
                if (o.i >= t.flowing_current) other_pf = std::min(other_pf, std::abs(o.pf));
                const Seen other = seen[static_cast<std::size_t>(j)];
                // A current measured against another phase's voltage has the sign of its P
                // turned by the wrong voltage; its angle stands in that band only on a load that
                // draws power (one that sends power back shows it 60° from there).
                if (other == Seen::OtherPhase) drawn_elsewhere = true;
                // Only phases whose voltage and current can be judged vote by the sign of P; one
                // with lost voltage or no load has no say.
                if (other == Seen::Measured) {
                    drawn_elsewhere = drawn_elsewhere || o.p > 0;
                    sent_elsewhere = sent_elsewhere || o.p < 0;
                }
            }
            switch (seen[static_cast<std::size_t>(k)]) {
            case Seen::LostVoltage:
                // With no voltage the powers and the angle say nothing.
                add("lost-voltage", Severity::Fault, phase,
                    QCoreApplication::translate("dpm::diagnostics",
                                                "%1电压线可能断开：电压 %2 V，电流 %3 A")
                        .arg(who, num(b.u), num(b.i)));
                break;
            case Seen::NoLoad:
                add("no-load", Severity::Warning, phase,
                    QCoreApplication::translate("dpm::diagnostics",
                                                "%1无负载：电流 %2 A，其他相最大 %3 A")
                        .arg(who, num(b.i, 3), num(other_i)));
                break;
            // Too little current for a verdict, and no other phase loaded enough to make that
            // remarkable.
            case Seen::Idle:
                break;
            case Seen::OtherPhase:
                add("phase-swap", Severity::Fault, phase,
                    QCoreApplication::translate(
                        "dpm::diagnostics",
                        "%1电压与电流可能不同相：夹角 %2°（同相接线应在 ±60° 之内）")
                        .arg(who, num(b.angle, 1)));
                break;
            case Seen::Measured:
                // Negative power is a fault only where it stands alone. With +1000, -980 and +1020
                // W the second phase is reported; a site that sends power back on all phases is
                // not, since each phase sees the others sending too.
                if (b.p < 0 && drawn_elsewhere && !sent_elsewhere) {
                    // While some phase is measured against a wrong voltage, the sign of its P
                    // proves nothing, so the text cannot say that the others are positive and
                    // gives the power factor and angle instead.
                    add("ct-reversed", Severity::Fault, phase,
                        !has(seen, Seen::OtherPhase)
                            ? QCoreApplication::translate(
                                  "dpm::diagnostics",
                                  "%1电流互感器可能接反：有功功率 %2 W，其他相为正")
                                  .arg(who, num(b.p))
                            : QCoreApplication::translate(
                                  "dpm::diagnostics",
                                  "%1电流互感器可能接反：有功功率 %2 W，功率因数 %3，夹角 %4°")
                                  .arg(who, num(b.p), num(b.pf, 3), num(b.angle, 1)));
                } else if (k == partner) {
                    // A partner exists only when exactly one phase is swapped, so the index is
                    // 0..2 here and never -1.
                    const int swapped = lone(seen, Seen::OtherPhase);
                    add("ct-reversed", Severity::Fault, phase,
                        QCoreApplication::translate("dpm::diagnostics",
                                                    "%1电流互感器可能接反且电流取自他相：夹角 "
                                                    "%2°，与%3的夹角 %4° 相差约 60°")
                            .arg(who, num(b.angle, 1), phase_name(swapped + 1),
                                 num(ph[static_cast<std::size_t>(swapped)].angle, 1)));
                } else if (std::abs(std::abs(b.pf) - 0.5) <= 0.1 && other_pf >= 0.8) {
                    // A near-unity load measured against another phase's voltage keeps |cos 120°|
                    // = 0.5 of its power factor, hence the window of 0.4 to 0.6. This is a
                    // warning, not a fault, because a real load can have such a power factor too.
                    add("phase-swap", Severity::Warning, phase,
                        QCoreApplication::translate(
                            "dpm::diagnostics",
                            "%1功率因数 %2 明显低于其他相（≥ %3），电压与电流可能不同相")
                            .arg(who, num(b.pf), num(other_pf)));
                }
                break;
            }
        }
        // The total block's frequency comes first, phase A's stands in when that is 0, and with
        // neither there is no verdict.
        const double f = now_.total.f_u > 0 ? now_.total.f_u : ph[0].f_u;
        if (f > 0 && (f < t.frequency_low || f > t.frequency_high))
            add("frequency", Severity::Warning, 0,
                QCoreApplication::translate("dpm::diagnostics", "电压频率 %1 Hz 超出 %2-%3 Hz")
                    .arg(num(f), num(t.frequency_low, 1), num(t.frequency_high, 1)));
    }

    void totals() {
        const Tolerances& t = kTolerances;
        const auto& ph = now_.phases;
        const BlockReading& total = now_.total;
        // Takes a pointer to member, so one lambda adds up whichever quantity a rule names.
        const auto sum = [&ph](double BlockReading::*field) {
            return ph[0].*field + ph[1].*field + ph[2].*field;
        };
        const auto compare = [&](const char* rule, const char* what, const char* unit, double shown,
                                 double expected, double slack) {
            // The slack is in the quantity's own unit and carries the comparison when the expected
            // value is near zero. For phases adding up to 3000 W the limit is 60 + 1 = 61 W, so a
            // total of 3060 W still agrees.
            if (std::abs(shown - expected) > t.relative * std::abs(expected) + slack)
                add(rule, Severity::Warning, 0,
                    QCoreApplication::translate("dpm::diagnostics",
                                                "总%1与各相不符：%2 %3，由各相得 %4 %3")
                        .arg(word(what), num(shown), QString::fromUtf8(unit), num(expected)));
        };
        compare("total-p", QT_TRANSLATE_NOOP("dpm::diagnostics", "有功功率"), "W", total.p,
                sum(&BlockReading::p), 1);
        compare("total-q", QT_TRANSLATE_NOOP("dpm::diagnostics", "无功功率"), "var", total.q,
                sum(&BlockReading::q), 1);
        compare("total-s", QT_TRANSLATE_NOOP("dpm::diagnostics", "视在功率"), "VA", total.s,
                sum(&BlockReading::s), 1);
        // The total block carries the mean of the phase voltages and currents, not their sum, so
        // these two are divided by 3. At 230 V the limit is 4.6 + 0.5 = 5.1 V.
        compare("total-u", QT_TRANSLATE_NOOP("dpm::diagnostics", "电压（平均）"), "V", total.u,
                sum(&BlockReading::u) / 3, 0.5);
        compare("total-i", QT_TRANSLATE_NOOP("dpm::diagnostics", "电流（平均）"), "A", total.i,
                sum(&BlockReading::i) / 3, 0.01);
    }

    // Needs before to be the older of the two polls; swapped, every normal increase would read as
    // a decrease.
    void energies(const Reading& before) {
        for (int k : {1, 2, 3, 0}) { // the phases, then the total
            // k numbers blocks as Verdict::phase does, 0 for the total and 1..3 for the phases, so
            // the array index is k - 1.
            const BlockReading& a = k == 0 ? before.total : before.phases[std::size_t(k - 1)];
            const BlockReading& b = k == 0 ? now_.total : now_.phases[std::size_t(k - 1)];
            const struct {
                double BlockReading::*field;
                const char* what;
            } counters[] = {
                {&BlockReading::energy, QT_TRANSLATE_NOOP("dpm::diagnostics", "有功电能")},
                {&BlockReading::energy_import, QT_TRANSLATE_NOOP("dpm::diagnostics", "正有功电能")},
                {&BlockReading::energy_export,
                 QT_TRANSLATE_NOOP("dpm::diagnostics", "负有功电能")}};
            // The 0.005 Wh is half the last decimal the verdict prints: from 100.00 a fall to
            // 99.996 passes, one to 99.99 is reported.
            for (const auto& c : counters)
                if (b.*c.field < a.*c.field - 0.005)
                    add("energy-decreased", Severity::Fault, k,
                        QCoreApplication::translate("dpm::diagnostics", "%1%2减少：%3 → %4 Wh")
                            .arg(phase_name(k), word(c.what), num(a.*c.field), num(b.*c.field)));
        }
    }

    // Public so that check_wiring() can move the list out at the end.
    std::vector<Verdict> verdicts;

private:
    // Held by reference: the reading has to outlive the checker.
    const Reading& now_;
    double nominal_;
};

} // namespace

// Positions past the end of v read as 0, so a short block gives zeros in its later fields instead
// of an out-of-range access. The crest and frequency rules take 0 as no value.
BlockReading block_reading(std::span<const double> v) {
    const auto at = [&v](std::size_t k) { return k < v.size() ? v[k] : 0.0; };
    BlockReading b;
    b.u = at(0), b.i = at(1), b.p = at(2), b.q = at(3), b.s = at(4), b.pf = at(5);
    b.angle = at(6), b.f_u = at(7), b.f_i = at(8);
    b.crest_u = at(15), b.crest_i = at(16), b.thd_u = at(17), b.thd_i = at(18);
    b.energy = at(20), b.energy_import = at(21), b.energy_export = at(22);
    return b;
}

// Without an earlier poll the energy rule is left out. An empty result means that no rule
// objected. The move is explicit because returning a member of a local object would copy it.
std::vector<Verdict> check_wiring(const Reading& now, const Reading* before, double nominal_u) {
    Checker c(now, nominal_u);
    c.patterns();
    for (int k = 0; k < 3; ++k)
        c.consistency(now.phases[static_cast<std::size_t>(k)], k + 1);
    c.totals();
    if (before) c.energies(*before);
    return std::move(c.verdicts);
}

// Relies on the enumerators standing in rising order, Good to Fault; an empty list gives Good.
Severity worst(const std::vector<Verdict>& verdicts) {
    Severity w = Severity::Good;
    for (const Verdict& v : verdicts)
        w = std::max(w, v.severity);
    return w;
}

QString severity_word(Severity s) {
    switch (s) {
    case Severity::Good:
        return QCoreApplication::translate("dpm::diagnostics", "正常");
    case Severity::Warning:
        return QCoreApplication::translate("dpm::diagnostics", "注意");
    case Severity::Fault:
        return QCoreApplication::translate("dpm::diagnostics", "故障");
    }
    // Reached only by a value outside the enumeration, which gets a null string.
    return {};
}

} // namespace dpm::diagnostics
