#include "pq_command.h"

#include "diagnostics/journal_quality.h"
#include "diagnostics/power_quality.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace dpm::cli {

namespace {

QJsonObject json_of(const diagnostics::JournalQuality& q) {
    QJsonArray limits;
    for (const diagnostics::LimitShare& l : q.limits)
        limits.append(QJsonObject{{QStringLiteral("quantity"), l.quantity},
                                  {QStringLiteral("limit"), l.limit},
                                  {QStringLiteral("within"), l.within},
                                  {QStringLiteral("intervals"), l.intervals},
                                  {QStringLiteral("share"), l.share()},
                                  {QStringLiteral("passes"), l.passes()}});
    return QJsonObject{
        {QStringLiteral("indicative"), true},       {QStringLiteral("meter"), q.meter},
        {QStringLiteral("polls"), q.polls},         {QStringLiteral("left_out"), q.left_out},
        {QStringLiteral("intervals"), q.intervals}, {QStringLiteral("limits"), limits}};
}

void print_table(const diagnostics::JournalQuality& q, QTextStream& out) {
    out << QStringLiteral("电能质量（%1）：%2次召测，%3个10分钟区间")
               .arg(diagnostics::indicative_note())
               .arg(q.polls)
               .arg(q.intervals);
    if (q.left_out > 0) out << QStringLiteral("（%1次召测含非数值，未计入）").arg(q.left_out);
    out << '\n';
    for (const diagnostics::LimitShare& l : q.limits)
        out << QStringLiteral("%1\t%2\t%3/%4\t%5%\t%6\n")
                   .arg(l.quantity, l.limit)
                   .arg(l.within)
                   .arg(l.intervals)
                   .arg(100 * l.share(), 0, 'f', 1)
                   .arg(l.passes() ? QStringLiteral("合格") : QStringLiteral("不合格（<95%）"));
}

} // namespace

int run_pq(const Options& o, QTextStream& out, QTextStream& err) {
    const auto meters = diagnostics::journal_quality(o.pq_files, o.nominal_u);
    if (!meters) {
        err << "dpm-cli: " << meters.error() << Qt::endl;
        return 2;
    }
    bool all = true;
    for (const diagnostics::JournalQuality& q : *meters)
        for (const diagnostics::LimitShare& l : q.limits)
            all = all && l.passes();
    const bool several = meters->size() > 1;
    for (const diagnostics::JournalQuality& q : *meters) {
        if (o.output == Output::Json) {
            out << QJsonDocument(json_of(q)).toJson(QJsonDocument::Compact) << '\n';
            continue;
        }
        // Journals of several meters: each judged on its own, under its name.
        if (several) out << QStringLiteral("仪表：") << q.meter << '\n';
        print_table(q, out);
    }
    out.flush();
    return all ? 0 : 1;
}

} // namespace dpm::cli
