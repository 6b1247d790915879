/*
 * Judges history journals against power-quality limits and prints the result for each meter as a
 * table or as a line of JSON. journal_quality does the reading and counting; the code here formats
 * its survey and derives the exit status. Each quantity has a share limit and may have a second
 * one for all intervals, and both are judged with that quantity's own interval count. Table and
 * JSON are built from the same survey, so a figure added to one usually belongs in the other.
 */
#include "pq_command.h"

#include "diagnostics/journal_quality.h"
#include "diagnostics/power_quality.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace dpm::cli {

namespace {

// The limit holds the count outside but not the number of intervals, so `n` must come from the
// same quantity. The required share turns from permille into a fraction: 950 becomes 0.95.
QJsonObject json_of(const diagnostics::SurveyLimit& l, int n, const char* kind) {
    return QJsonObject{{QStringLiteral("limit"), QLatin1String(kind)},
                       {QStringLiteral("required_share"), l.required_permille / 1000.0},
                       {QStringLiteral("low"), l.low},
                       {QStringLiteral("high"), l.high},
                       {QStringLiteral("outside"), l.outside},
                       {QStringLiteral("share_outside"), l.share_outside(n)},
                       {QStringLiteral("passes"), l.passes(n)}};
}

QJsonObject json_of(const diagnostics::JournalQuality& q) {
    const diagnostics::SurveyResult& s = q.survey;
    QJsonArray quantities;
    for (const diagnostics::SurveyQuantity& x : s.quantities) {
        QJsonArray limits{json_of(x.share, x.n, "share")};
        // The second limit is optional; without it the array holds the share limit alone, so a
        // reader should go by the "limit" key and not by position.
        if (x.all) limits.append(json_of(*x.all, x.n, "all"));
        QJsonObject o{{QStringLiteral("quantity"), x.quantity},
                      {QStringLiteral("unit"), x.unit},
                      {QStringLiteral("n"), x.n},
                      {QStringLiteral("limits"), limits},
                      {QStringLiteral("passes"), x.passes()}};
        // No valid interval: no figure to give.
        for (const auto& [key, value] :
             {std::pair{"min", x.min}, std::pair{"max", x.max}, std::pair{"p95", x.p95}})
            o.insert(QLatin1String(key), x.n > 0 ? QJsonValue(value) : QJsonValue());
        quantities.append(o);
    }
    QJsonArray not_measured;
    for (const QString& what : diagnostics::not_measured())
        not_measured.append(what);
    // An invalid date becomes JSON null, so the key is still there for a reader that expects it.
    const auto day = [](const QDate& d) {
        return d.isValid() ? QJsonValue(d.toString(Qt::ISODate)) : QJsonValue();
    };
    return QJsonObject{
        {QStringLiteral("indicative"), true},
        {QStringLiteral("note"),
         diagnostics::indicative_note() + QStringLiteral("；") + diagnostics::sampling_note()},
        {QStringLiteral("meter"), q.meter},
        {QStringLiteral("polls"), q.polls},
        {QStringLiteral("left_out"), q.left_out},
        {QStringLiteral("poll_seconds"), s.poll_seconds},
        {QStringLiteral("first_day"), day(q.first_day)},
        {QStringLiteral("last_day"), day(q.last_day)},
        {QStringLiteral("intervals"), s.period},
        {QStringLiteral("valid"), s.valid},
        {QStringLiteral("invalid"), s.invalid()},
        {QStringLiteral("short_of_polls"), s.short_of_polls},
        {QStringLiteral("coverage"), s.coverage()},
        {QStringLiteral("percentile"), QStringLiteral("nearest-rank")},
        {QStringLiteral("quantities"), quantities},
        {QStringLiteral("not_measured"), not_measured},
        {QStringLiteral("passes"), s.passes()}};
}

// Takes a fraction, not a percentage: 0.0523 gives "5.2%".
QString percent(double share) {
    return QString::number(100 * share, 'f', 1) + QLatin1Char('%');
}

// No intervals is asked first, so a quantity without data gets neither a pass nor a fail. A failed
// limit names the share allowed outside: 950 permille gives (1000 - 950) / 10 = 5, so "超限>5%", and
// 995 gives 0.5. At 1000 nothing may lie outside, so that case has its own wording.
QString verdict(const diagnostics::SurveyLimit& l, int n) {
    if (n == 0) return QStringLiteral("无有效区间");
    if (l.passes(n)) return QStringLiteral("合格");
    return l.required_permille == 1000
               ? QStringLiteral("不合格（应无超限）")
               : QStringLiteral("不合格（超限>%1%）")
                     .arg(QString::number((1000 - l.required_permille) / 10.0, 'g', 3));
}

void print_table(const diagnostics::JournalQuality& q, QTextStream& out) {
    const diagnostics::SurveyResult& s = q.survey;
    out << QStringLiteral("电能质量（%1）：%2次召测")
               .arg(diagnostics::indicative_note())
               .arg(q.polls);
    // The polls left out are mentioned when there are some; the JSON gives the count even when it
    // is 0.
    if (q.left_out > 0) out << QStringLiteral("（%1次召测含非数值，未计入）").arg(q.left_out);
    out << '\n';
    // The two dates go in with one arg call and fill %1 and %2 together; the later calls fill the
    // lowest marker left, so their order must follow the numbers in the text.
    out << QStringLiteral("周期%1至%2：%3个10分钟区间，有效%4个，无效%5个，覆盖率%6")
               .arg(q.first_day.toString(Qt::ISODate), q.last_day.toString(Qt::ISODate))
               .arg(s.period)
               .arg(s.valid)
               .arg(s.invalid())
               .arg(percent(s.coverage()));
    if (s.poll_seconds > 0) out << QStringLiteral("，召测间隔约%1秒").arg(s.poll_seconds);
    out << '\n';
    out << QStringLiteral(
               "无效区间：召测缺失超过区间一半（断档、停电或仪表未应答），其中%1个有召测；"
               "不计入N和占比")
               .arg(s.short_of_polls)
        << '\n';
    out << diagnostics::sampling_note() << '\n';
    // N1: outside the band a share of the intervals must hold (those beyond
    // the 100 % band too); N2: outside the band all must hold.
    out << QStringLiteral("项目\t限值\tN\t超限\t超限占比\t结果\n");
    for (const diagnostics::SurveyQuantity& x : s.quantities) {
        // One table line for a limit. `outside` is the label before the count, N1 or N2, and the
        // count and its share both come from the limit passed in, while N is the quantity's and so
        // is the same on both lines.
        const auto row = [&](const diagnostics::SurveyLimit& l, const char* outside) {
            out << QStringLiteral("%1\t%2限值 %3\tN=%4\t%5=%6\t%7\t%8\n")
                       .arg(x.quantity, l.required_text(), l.band_text(x.unit))
                       .arg(x.n)
                       .arg(QLatin1String(outside))
                       .arg(l.outside)
                       .arg(percent(l.share_outside(x.n)), verdict(l, x.n));
        };
        row(x.share, "N1");
        // A quantity without the second limit gets one line, not an empty N2 line.
        if (x.all) row(*x.all, "N2");
    }
    out << QStringLiteral("项目\t最小\t最大\t95%分位（最近秩法）\n");
    for (const diagnostics::SurveyQuantity& x : s.quantities) {
        // With no intervals a dash stands in for the figure, as null does in the JSON; a printed
        // 0.00 would look like a measurement.
        const auto value = [&](double v) {
            return x.n > 0 ? QStringLiteral("%1 %2").arg(v, 0, 'f', 2).arg(x.unit)
                           : QStringLiteral("—");
        };
        out << x.quantity << '\t' << value(x.min) << '\t' << value(x.max) << '\t' << value(x.p95)
            << '\n';
    }
    // Closes the table with the quantities the survey does not cover, so their absence above is
    // not taken for a pass.
    for (const QString& what : diagnostics::not_measured())
        out << what << '\t' << diagnostics::not_measured_word() << '\n';
}

} // namespace

int run_pq(const Options& o, QTextStream& out, QTextStream& err) {
    const auto meters = diagnostics::journal_quality(o.pq_files, o.nominal_u);
    // Unusable files end the command with 2 before anything goes to the output, which keeps this
    // case apart from a limit that failed.
    if (!meters) {
        err << "dpm-cli: " << meters.error() << Qt::endl;
        return 2;
    }
    // One failed meter makes the whole run fail, whichever output is chosen. The passes are
    // combined here, apart from the printing, so the early `continue` for JSON cannot skip a
    // verdict.
    bool all = true;
    for (const diagnostics::JournalQuality& q : *meters)
        all = all && q.survey.passes();
    const bool several = meters->size() > 1;
    for (const diagnostics::JournalQuality& q : *meters) {
        // One compact object per line, so several meters can be read line by line; the meter's
        // name is inside the object and needs no heading.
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
