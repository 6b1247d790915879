/*
 * Runs the regular poll for the command line and turns each finished poll into a journal entry and
 * printed output. Bus polls branch off to run_bus_poll at once. Otherwise RegularPoll works on the
 * shared MeasureData, and its signals drive the lambdas here, which read the history workbook at
 * the row they are handed. The lambdas capture locals by reference, so the coroutine must not
 * return between start() and the end of platform::ended().
 */
#include "poll_command.h"

#include "bus_poll_command.h"
#include "interrupt.h"
#include "link_reason.h"
#include "poll_rows.h"

#include "app/app_context.h"
#include "measure/history_journal.h"
#include "measure/measure_data.h"
#include "measure/regular_block.h"
#include "measure/regular_poll.h"
#include "platform/prompt.h"
#include "platform/workbook.h"
#include "platform/xlsx_export.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

namespace dpm::cli {

QCoro::Task<int> run_poll(const Options& o, app::AppContext& app, QTextStream& out,
                          QTextStream& err) {
    if (bus_poll(o)) co_return co_await run_bus_poll(o, app, out, err);
    auto created = measure::MeasureData::create(1); // the chart is the window's; keep one point
    if (!created) {
        err << "dpm-cli: " << created.error() << Qt::endl;
        co_return 1;
    }
    const std::shared_ptr<measure::MeasureData> data = *created;
    const platform::Workbook& history = data->history;
    platform::Prompt& prompt = app.prompt;
    measure::HistoryJournal journal(history, prompt, app.clock, [&o] { return o.journal; });
    journal.set_enabled(!o.journal.isEmpty());

    // A count other than 1 makes the poll periodic even without an interval, which then defaults
    // to "0". With one poll and no interval given, `interval` stays empty. A count of 0 sets no
    // limit, because the stop below asks for poll_count > 0.
    const bool periodic = !o.interval.isEmpty() || o.poll_count != 1;
    std::optional<int> interval;
    if (periodic) {
        interval = measure::RegularPoll::interval_for(o.interval.isEmpty() ? QStringLiteral("0")
                                                                           : o.interval);
        if (!interval) {
            co_await prompt.message(measure::RegularPoll::delay_rule());
            co_return 2;
        }
    }

    const LinkReason reason(app.line);

    int polls = 0;
    bool all_read = true;
    // Latches once the Polling state has been seen; together with `polls` it tells a failed page
    // check from a run that got past it.
    bool polling = false;
    if (o.output == Output::Csv) print_csv_header(history, false, out);
    auto* poll = new measure::RegularPoll(app, data, interval);
    QObject::connect(poll, &measure::RegularPoll::state_changed, [&polling, poll] {
        using State = measure::RegularPoll::State;
        polling = polling || poll->state() == State::Polling;
        if (poll->state() == State::Halted) poll->stop(); // nobody is there to press "停止"
    });
    QObject::connect(poll, &measure::RegularPoll::polled, [&](bool ok, int row) {
        ++polls;
        journal.polled(ok, row); // a row is on the disk before it is printed
        if (ok) {
            print_poll(history, row, o.output, std::nullopt, out);
        } else {
            // A failed poll does not end the run, but it counts towards poll_count: with a count
            // of 3 and one failure, the third poll still stops the run and the exit status is 1.
            all_read = false;
            err << poll->op_label() << QStringLiteral("失败!") << Qt::endl;
            reason.print(err);
        }
        if (o.poll_count > 0 && polls >= o.poll_count) poll->stop();
    });

    QTimer watch;
    stop_when_interrupted(watch, poll, [poll] { poll->stop(); });

    poll->start();
    co_await platform::ended(*poll);
    const bool check_passed = polls > 0 || polling;
    if (!check_passed) reason.print_unless_said(err);

    // Polling went on; the exit status still says that rows are missing from the journal.
    const bool journalled = journal.failed_polls() == 0;
    if (!journalled)
        err << "dpm-cli: the rows of " << journal.failed_polls() << " polls are not in the journal"
            << Qt::endl;

    // The workbook is exported after failed polls too, so the rows that were read are kept.
    if (!o.xlsx.isEmpty()) {
        if (const auto written = platform::write_xlsx(history, o.xlsx); !written) {
            err << "dpm-cli: cannot write " << o.xlsx << ": " << written.error() << Qt::endl;
            co_return 1;
        }
    }
    co_return check_passed&& all_read&& journalled ? 0 : 1;
}

} // namespace dpm::cli
