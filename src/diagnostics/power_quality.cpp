/*
 * Judges one set of readings against fixed power-quality limits and returns rows that carry the
 * value, its unit and its band, ready to print. check_quality builds eight rows in a fixed order:
 * three voltages, frequency, three voltage distortions, unbalance. QualitySurvey::result matches
 * rows by that position, so a row added or moved shifts it in both of its calls alike.
 * check_harmonics does the same for one phase's spectrum, with harmonic_limit giving the upper
 * bound. Nothing is kept between calls.
 */
#include "diagnostics/power_quality.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace dpm::diagnostics {

QString quality_phase_name(int phase) {
    // The empty entry at 0 lets phases 1..3 index the table directly. The macro only marks the
    // texts for translation; the lookup happens at each call, in the language then installed.
    static const char* const kNames[] = {"", QT_TRANSLATE_NOOP("dpm::diagnostics", "A相"),
                                         QT_TRANSLATE_NOOP("dpm::diagnostics", "B相"),
                                         QT_TRANSLATE_NOOP("dpm::diagnostics", "C相")};
    const int k = std::clamp(phase, 0, 3);
    return k == 0 ? QString() : QCoreApplication::translate("dpm::diagnostics", kNames[k]);
}

double harmonic_limit(int order) {
    switch (order) {
    case 2:
        return 2.0;
    case 3:
        return 5.0;
    case 4:
        return 1.0;
    case 5:
        return 6.0;
    case 7:
        return 5.0;
    case 9:
        return 1.5;
    case 11:
        return 3.5;
    case 13:
        return 3.0;
    case 15:
    case 21:
        return 0.5;
    case 17:
        return 2.0;
    case 19:
    case 23:
    case 25:
        return 1.5;
    default:
        // The even orders from 6 to 24 share 0.5, so 8 gives 0.5 while 1 or 27 gives 0. Each order
        // from 2 to 25 thus has a limit above 0, which harmonic_summary needs because it divides
        // by it.
        return order >= 6 && order <= 24 && order % 2 == 0 ? 0.5 : 0.0;
    }
}

QString QualityRow::limit_text() const {
    return QStringLiteral("%1-%2 %3").arg(low, 0, 'f', 1).arg(high, 0, 'f', 1).arg(unit);
}

QString QualityRow::value_text() const {
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 2).arg(unit);
}

double voltage_unbalance(const Reading& r) {
    // Each third apart: no sum of large values overflows.
    const double mean = r.phases[0].u / 3 + r.phases[1].u / 3 + r.phases[2].u / 3;
    // With no voltage on the phases there is nothing to relate a deviation to, and the division
    // below would be by zero.
    if (mean <= 0) return 0;
    double worst = 0;
    for (const BlockReading& b : r.phases)
        worst = std::max(worst, std::abs(b.u - mean));
    // For 230, 230 and 218 V the mean is 226, the largest deviation 8, and the result about 3.54
    // %.
    return 100 * worst / mean;
}

std::vector<QualityRow> check_quality(const Reading& r, double nominal_u) {
    std::vector<QualityRow> rows;
    // Whole names (the phase and the quantity), each translated as one.
    static const char* const kVoltage[] = {QT_TRANSLATE_NOOP("dpm::diagnostics", "A相电压"),
                                           QT_TRANSLATE_NOOP("dpm::diagnostics", "B相电压"),
                                           QT_TRANSLATE_NOOP("dpm::diagnostics", "C相电压")};
    static const char* const kThd[] = {
        QT_TRANSLATE_NOOP("dpm::diagnostics", "A相电压总谐波畸变率"),
        QT_TRANSLATE_NOOP("dpm::diagnostics", "B相电压总谐波畸变率"),
        QT_TRANSLATE_NOOP("dpm::diagnostics", "C相电压总谐波畸变率")};
    // In whole percent first: 230 V gives 253 V, where 1.1 × 230 is 253.00000000000003.
    const auto percent_of_nominal = [nominal_u](int percent) { return nominal_u * percent / 100; };
    for (int k = 0; k < 3; ++k) {
        const BlockReading& b = r.phases[static_cast<std::size_t>(k)];
        // At 230 V the share band is 207-253 V and the band for every interval 195.5-253 V: the
        // two differ only at the low end.
        rows.push_back({QCoreApplication::translate("dpm::diagnostics", kVoltage[k]), b.u,
                        QStringLiteral("V"), percent_of_nominal(90), percent_of_nominal(110), 0,
                        950, std::pair(percent_of_nominal(85), percent_of_nominal(110))});
    }
    // A total block without a frequency falls back on phase A's.
    const double f = r.total.f_u > 0 ? r.total.f_u : r.phases[0].f_u;
    rows.push_back({QCoreApplication::translate("dpm::diagnostics", "频率"), f,
                    QStringLiteral("Hz"), 49.5, 50.5, 0, 995, std::pair(47.0, 52.0)});
    // These rows leave the share at its default of 950 per mille and set no band for every
    // interval.
    for (int k = 0; k < 3; ++k)
        rows.push_back({QCoreApplication::translate("dpm::diagnostics", kThd[k]),
                        r.phases[static_cast<std::size_t>(k)].thd_u, QStringLiteral("%"), 0, 8});
    rows.push_back({QCoreApplication::translate("dpm::diagnostics", "电压不平衡度（幅值）"),
                    voltage_unbalance(r), QStringLiteral("%"), 0, 2});
    return rows;
}

std::vector<QualityRow> check_harmonics(int phase, const std::vector<double>& percent) {
    std::vector<QualityRow> rows;
    // Entry 0 is order 1, the fundamental, so order n is read at n - 1. 25 entries give 24 rows; a
    // shorter list gives fewer, such as orders 2 to 10 for 10 entries, and harmonic_summary relies
    // on full runs of 24.
    for (int order = 2; order <= 25 && order <= static_cast<int>(percent.size()); ++order)
        rows.push_back({QCoreApplication::translate("dpm::diagnostics", "%1 %2次谐波")
                            .arg(quality_phase_name(phase))
                            .arg(order),
                        percent[static_cast<std::size_t>(order - 1)], QStringLiteral("%"), 0,
                        harmonic_limit(order), phase});
    return rows;
}

QString indicative_note() {
    return QCoreApplication::translate(
        "dpm::diagnostics", "仅供参考：仪表的测量方法未知是否符合IEC 61000-4-30 S级或A级");
}

} // namespace dpm::diagnostics
