#include "check_command.h"

#include "interrupt.h"
#include "link_reason.h"

#include "app/app_context.h"
#include "diagnostics/wiring_check.h"
#include "measure/measure_data.h"
#include "measure/regular_block.h"
#include "measure/regular_poll.h"
#include "platform/workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

namespace dpm::cli {

namespace {

// A poll's four blocks as the history row shows them.
diagnostics::Reading reading_of(const platform::Workbook& history, int row) {
    diagnostics::Reading r;
    for (int s = 1; s <= measure::kSheets; ++s) {
        std::vector<double> values;
        for (const measure::BlockValue& v : measure::kBlockLayout)
            values.push_back(history.text(s, row, v.history_col).toDouble());
        const diagnostics::BlockReading b = diagnostics::block_reading(values);
        if (s <= 3)
            r.phases[static_cast<std::size_t>(s - 1)] = b;
        else
            r.total = b;
    }
    return r;
}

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

void print(const std::vector<diagnostics::Verdict>& verdicts, int polls, Output output,
           QTextStream& out) {
    const diagnostics::Severity worst = diagnostics::worst(verdicts);
    if (output == Output::Json) {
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
            {QStringLiteral("verdicts"), list}};
        out << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
    } else {
        for (const diagnostics::Verdict& v : verdicts)
            out << diagnostics::severity_word(v.severity) << QStringLiteral("：") << v.text << '\n';
        out << QStringLiteral("接线检查（%1次召测）：").arg(polls)
            << diagnostics::severity_word(worst) << '\n';
    }
    out.flush();
}

} // namespace

QCoro::Task<int> run_check(const Options& o, app::AppContext& app, QTextStream& out,
                           QTextStream& err) {
    auto created = measure::MeasureData::create(1);
    if (!created) {
        err << "dpm-cli: " << created.error() << Qt::endl;
        co_return 3;
    }
    const std::shared_ptr<measure::MeasureData> data = *created;
    const int wanted = std::max(o.poll_count, 1);
    std::optional<int> interval; // none: one poll
    if (wanted > 1 || !o.interval.isEmpty()) {
        interval = measure::RegularPoll::interval_for(o.interval.isEmpty() ? QStringLiteral("0")
                                                                           : o.interval);
        if (!interval) {
            err << measure::RegularPoll::delay_rule() << Qt::endl;
            co_return 3;
        }
    }

    const LinkReason reason(app.line);
    std::optional<diagnostics::Reading> first, last;
    int polls = 0;
    auto* poll = new measure::RegularPoll(app, data, interval);
    QObject::connect(poll, &measure::RegularPoll::state_changed, [poll] {
        if (poll->state() == measure::RegularPoll::State::Halted) poll->stop();
    });
    QObject::connect(poll, &measure::RegularPoll::polled, [&](bool ok, int row) {
        ++polls;
        if (ok) {
            last = reading_of(data->history, row);
            if (!first) first = last;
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
    if (!last) {
        reason.print_unless_said(err);
        co_return 3;
    }
    // The energy rule between the first and the last poll read.
    const auto verdicts = diagnostics::check_wiring(*last, &*first);
    print(verdicts, polls, o.output, out);
    co_return static_cast<int>(diagnostics::worst(verdicts));
}

} // namespace dpm::cli
