/*
 * Compares one meter value with a reference value and returns a verdict with its severity, ratio
 * and text. check_reference goes through its cases in order: not comparable, within tolerance, off
 * by a whole factor, otherwise different. Each case relies on those before it having been ruled
 * out. whole_factor does the search for a factor, and its sign tells the direction.
 */
#include "diagnostics/reference_check.h"

#include <QCoreApplication>

#include <cmath>

namespace dpm::diagnostics {

namespace {

QString phase_of(int phase) {
    static const char* const kNames[] = {QT_TRANSLATE_NOOP("dpm::diagnostics", "A相"),
                                         QT_TRANSLATE_NOOP("dpm::diagnostics", "B相"),
                                         QT_TRANSLATE_NOOP("dpm::diagnostics", "C相")};
    return phase >= 1 && phase <= 3
               ? QCoreApplication::translate("dpm::diagnostics", kNames[phase - 1])
               : QString();
}

// The whole factor `ratio` comes near (2 and beyond either way), or 0.
int whole_factor(double ratio, double band) {
    // Ratios below 1 are turned over so that one test serves both directions: 0.025 becomes 40,
    // and the sign is put back on return.
    const double up = ratio >= 1 ? ratio : 1 / ratio;
    const double n = std::round(up);
    // The band grows with the factor. At 0.1, a ratio of 1.9 is taken as 2, being within 0.2 of
    // it, but 1.6 is not; 1.3 rounds to 1, which is no factor.
    if (n < 2 || std::abs(up - n) > band * n) return 0;
    return static_cast<int>(ratio >= 1 ? n : -n);
}

} // namespace

ReferenceVerdict check_reference(Quantity quantity, int phase, double meter, double reference,
                                 const ReferenceTolerance& t) {
    ReferenceVerdict v;
    const QString who = phase_of(phase);
    const QString unit = quantity == Quantity::Current ? QStringLiteral("A") : QStringLiteral("V");
    // "B相电流": the phase and what was compared, in one text for each language's order.
    const QString who_what =
        (quantity == Quantity::Current ? QCoreApplication::translate("dpm::diagnostics", "%1电流")
                                       : QCoreApplication::translate("dpm::diagnostics", "%1电压"))
            .arg(who);
    // Must come before the division: it keeps out a reference of zero, a negative one, and values
    // that are not numbers.
    if (!std::isfinite(meter) || !std::isfinite(reference) || reference < t.smallest) {
        v.ratio = std::nan("");
        v.severity = Severity::Warning;
        v.text = QCoreApplication::translate("dpm::diagnostics", "%1参考值太小或无效，无法比较")
                     .arg(who_what);
        return v;
    }
    v.ratio = meter / reference;
    const QString numbers =
        QCoreApplication::translate("dpm::diagnostics", "仪表 %1 %3，参考 %2 %3")
            .arg(QString::number(meter, 'f', 2), QString::number(reference, 'f', 2), unit);
    // Severity and factor keep their defaults here, Good and 0. At 5 %, 10.4 against 10 passes.
    if (std::abs(v.ratio - 1) <= t.relative) {
        v.text = QCoreApplication::translate("dpm::diagnostics", "%1与参考值相符（%2）")
                     .arg(who_what, numbers);
        return v;
    }
    v.severity = Severity::Fault;
    // A meter value near zero would otherwise pass for a tiny fraction: 0.01 A against 10 A would
    // read as 1/1000 and blame the transformer. The test also keeps whole_factor from inverting a
    // ratio of 0.
    v.factor = meter < t.smallest ? 0 : whole_factor(v.ratio, t.factor_band);
    const QString transformer =
        quantity == Quantity::Current
            ? QCoreApplication::translate("dpm::diagnostics", "电流互感器变比可能有误")
            : QCoreApplication::translate("dpm::diagnostics", "电压互感器变比可能有误");
    // 200 against 5 gives 40 and the "times" text; 2.5 against 100 gives -40, printed as 1/40.
    // With no factor, 13 against 10 is reported as a difference of 30.0 %.
    if (v.factor > 0)
        v.text =
            QCoreApplication::translate("dpm::diagnostics", "%1：仪表读数约为参考值的%2倍（%3）")
                .arg(transformer)
                .arg(v.factor)
                .arg(numbers);
    else if (v.factor < 0)
        v.text =
            QCoreApplication::translate("dpm::diagnostics", "%1：仪表读数约为参考值的1/%2（%3）")
                .arg(transformer)
                .arg(-v.factor)
                .arg(numbers);
    else
        v.text = QCoreApplication::translate("dpm::diagnostics", "%1与参考值相差%2%（%3）")
                     .arg(who_what, QString::number(std::abs(v.ratio - 1) * 100, 'f', 1), numbers);
    return v;
}

} // namespace dpm::diagnostics
