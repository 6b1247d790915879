/*
 * Judges the given journal files against the power-quality limits and prints the outcome as one
 * JSON object or as tab-separated text. The evaluation is done entirely by journal_quality; this
 * code formats its result and folds the verdicts into the exit status. Both output forms use the
 * same LimitShare values, so they agree on which limits pass.
 */
#include "pq_command.h"

#include "diagnostics/journal_quality.h"
#include "diagnostics/power_quality.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace dpm::cli {

int run_pq(const Options& o, QTextStream& out, QTextStream& err) {
    const auto quality = diagnostics::journal_quality(o.pq_files, o.nominal_u);
    // Returns before anything is written to `out`, so a reader of the JSON gets either a whole
    // object or nothing.
    if (!quality) {
        err << "dpm-cli: " << quality.error() << Qt::endl;
        return 2;
    }
    // A single failing limit turns this false for good. It is computed apart from the printing, so
    // the exit status does not depend on the output form.
    bool all = true;
    for (const diagnostics::LimitShare& l : quality->limits)
        all = all && l.passes();
    if (o.output == Output::Json) {
        QJsonArray limits;
        for (const diagnostics::LimitShare& l : quality->limits)
            limits.append(QJsonObject{{QStringLiteral("quantity"), l.quantity},
                                      {QStringLiteral("limit"), l.limit},
                                      {QStringLiteral("within"), l.within},
                                      {QStringLiteral("intervals"), l.intervals},
                                      {QStringLiteral("share"), l.share()},
                                      {QStringLiteral("passes"), l.passes()}});
        out << QJsonDocument(QJsonObject{{QStringLiteral("indicative"), true},
                                         {QStringLiteral("polls"), quality->polls},
                                         {QStringLiteral("intervals"), quality->intervals},
                                         {QStringLiteral("limits"), limits}})
                   .toJson(QJsonDocument::Compact)
            << '\n';
    } else {
        out << QStringLiteral("电能质量（%1）：%2次召测，%3个10分钟区间\n")
                   .arg(diagnostics::indicative_note())
                   .arg(quality->polls)
                   .arg(quality->intervals);
        // The share is printed as a percentage with one decimal, so 0.9496 shows as 95.0%. The
        // verdict is therefore taken from passes() and not from the rounded figure.
        for (const diagnostics::LimitShare& l : quality->limits)
            out << QStringLiteral("%1\t%2\t%3/%4\t%5%\t%6\n")
                       .arg(l.quantity, l.limit)
                       .arg(l.within)
                       .arg(l.intervals)
                       .arg(100 * l.share(), 0, 'f', 1)
                       .arg(l.passes() ? QStringLiteral("合格") : QStringLiteral("不合格（<95%）"));
    }
    out.flush();
    return all ? 0 : 1;
}

} // namespace dpm::cli
