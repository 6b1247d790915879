/*
 * Runs the regular poll a set number of times, judges what was read, and prints the verdicts.
 * run_check sets up the poll and feeds each good one to a SiteSurvey, then waits for the poll to
 * end. print then turns the survey into text or one JSON object and hands back the worst severity,
 * which becomes the exit status. Signal handlers connect the two, so they must be in place before
 * the poll starts.
 */
#include "check_command.h"

#include "interrupt.h"
#include "link_reason.h"

#include "app/app_context.h"
#include "diagnostics/site_survey.h"
#include "measure/measure_data.h"
#include "measure/regular_poll.h"
#include "platform/workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace dpm::cli {

namespace {

// These keys are fixed English for scripts reading the JSON; the text output uses severity_word
// instead.
const char* severity_key(diagnostics::Severity s) {
    switch (s) {
    case diagnostics::Severity::Good:
        return "good";
    case diagnostics::Severity::Warning:
        return "warning";
    case diagnostics::Severity::Fault:
        return "fault";
    }
    return "";
}

// The wiring verdicts, and the power-quality limits on the last poll: a
// breach is a warning, the check being indicative.
diagnostics::Severity print(const diagnostics::SiteSurvey& survey, Output output,
                            QTextStream& out) {
    const auto verdicts = survey.verdicts();
    const auto quality = survey.quality();
    const int polls = survey.polls();
    // The wiring severity covers the verdicts alone and appears only in the text summary. The
    // overall one also counts the quality rows, and is both the JSON result and the return value,
    // so good wiring can still give a warning exit.
    const diagnostics::Severity wiring = diagnostics::worst(verdicts);
    const diagnostics::Severity worst = diagnostics::overall(verdicts, quality);
    // With no quality rows this is true, so the text then reports 合格.
    const bool quality_within =
        std::all_of(quality.begin(), quality.end(), [](const auto& row) { return row.within(); });
    if (output == Output::Json) {
        QJsonArray rows;
        for (const diagnostics::QualityRow& row : quality)
            rows.append(QJsonObject{{QStringLiteral("quantity"), row.quantity},
                                    {QStringLiteral("value"), row.value},
                                    {QStringLiteral("unit"), row.unit},
                                    {QStringLiteral("low"), row.low},
                                    {QStringLiteral("high"), row.high},
                                    {QStringLiteral("within"), row.within()}});
        QJsonArray list;
        for (const diagnostics::Verdict& v : verdicts)
            list.append(QJsonObject{
                {QStringLiteral("rule"), QString::fromLatin1(v.rule)},
                {QStringLiteral("severity"), QString::fromLatin1(severity_key(v.severity))},
                {QStringLiteral("phase"), v.phase},
                {QStringLiteral("text"), v.text}});
        const QJsonObject result{
            {QStringLiteral("result"), QString::fromLatin1(severity_key(worst))},
            {QStringLiteral("polls"), polls},
            {QStringLiteral("verdicts"), list},
            {QStringLiteral("quality"), rows}};
        out << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
    } else {
        for (const diagnostics::Verdict& v : verdicts)
            out << diagnostics::severity_word(v.severity) << QStringLiteral("：") << v.text << '\n';
        out << QStringLiteral("接线检查（%1次召测）：").arg(polls)
            << diagnostics::severity_word(wiring) << '\n';
        // Text lists just the rows outside their limits, while the JSON above carries every row
        // with its own flag.
        for (const diagnostics::QualityRow& row : quality)
            if (!row.within())
                out << QStringLiteral("超限：%1 %2（限值 %3）\n")
                           .arg(row.quantity, row.value_text(), row.limit_text());
        out << QStringLiteral("电能质量（%1）：").arg(diagnostics::indicative_note())
            << (quality_within ? QStringLiteral("合格") : QStringLiteral("超限")) << '\n';
    }
    out.flush();
    return worst;
}

} // namespace

// Each early exit returns 3, which keeps a failed setup apart from the verdict statuses 0 to 2.
QCoro::Task<int> run_check(const Options& o, app::AppContext& app, QTextStream& out,
                           QTextStream& err) {
    auto created = measure::MeasureData::create(1);
    if (!created) {
        err << "dpm-cli: " << created.error() << Qt::endl;
        co_return 3;
    }
    const std::shared_ptr<measure::MeasureData> data = *created;
    // A --count of 0 is raised to 1 here, because a check has to end before it can judge.
    const int wanted = std::max(o.poll_count, 1);
    std::optional<int> interval; // none: one poll
    // With --count 3 and no --interval the delay text becomes "0"; with --interval alone a delay
    // is set, but the run still stops after one poll.
    if (wanted > 1 || !o.interval.isEmpty()) {
        interval = measure::RegularPoll::interval_for(o.interval.isEmpty() ? QStringLiteral("0")
                                                                           : o.interval);
        if (!interval) {
            err << measure::RegularPoll::delay_rule() << Qt::endl;
            co_return 3;
        }
    }

    const LinkReason reason(app.line);
    diagnostics::SiteSurvey survey;
    survey.set_nominal(o.nominal_u);
    int polls = 0;
    auto* poll = new measure::RegularPoll(app, data, interval);
    QObject::connect(poll, &measure::RegularPoll::state_changed, [poll] {
        if (poll->state() == measure::RegularPoll::State::Halted) poll->stop();
    });
    // The captured references point into this coroutine's frame, which stays alive while it is
    // suspended at the co_await below. Failed polls count towards the wanted number too: --count 3
    // with one failure leaves two polls to judge.
    QObject::connect(poll, &measure::RegularPoll::polled, [&](bool ok, int row) {
        ++polls;
        if (ok) {
            survey.take_poll(data->history, row);
        } else {
            err << poll->op_label() << QStringLiteral("失败!") << Qt::endl;
            reason.print(err);
        }
        if (polls >= wanted) poll->stop();
    });
    QTimer watch;
    stop_when_interrupted(watch, poll, [poll] { poll->stop(); });
    poll->start();
    co_await platform::ended(*poll);
    // The survey has nothing to judge when no poll succeeded, for instance after an interrupt
    // before the first answer.
    if (!survey.latest()) {
        reason.print_unless_said(err);
        co_return 3;
    }
    // The energy rule between the first and the last poll read.
    co_return static_cast<int>(print(survey, o.output, out));
}

} // namespace dpm::cli
