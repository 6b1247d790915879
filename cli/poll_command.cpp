#include "poll_command.h"

#include "link_reason.h"

#include "link/engine.h"
#include "measure/design_grids.h"
#include "measure/history_journal.h"
#include "measure/regular_block.h"
#include "measure/regular_poll.h"
#include "platform/progress.h"
#include "platform/prompt.h"
#include "platform/workbook.h"
#include "platform/xlsx_export.h"
#include "shell/app_context.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

#include <csignal>

namespace dpm::cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;
extern "C" void on_signal(int) {
    interrupted = 1;
}

QStringList history_row(const platform::Workbook& history, int sheet, int row) {
    QStringList cells;
    for (int c = 1; c <= measure::kHistoryColumns; ++c)
        cells << history.text(sheet, row, c);
    return cells;
}

void print_csv_header(const platform::Workbook& history, QTextStream& out) {
    QStringList fields{QStringLiteral("sheet")};
    for (const QString& h : history_row(history, 1, 1))
        fields << csv_field(h);
    out << fields.join(QLatin1Char(',')) << '\n';
}

void print_poll(const platform::Workbook& history, int row, Output output, QTextStream& out) {
    // The journal's lines, so a printed row and a journal row compare as text.
    if (output == Output::Json) {
        QJsonArray sheets;
        for (int s = 1; s <= measure::kSheets; ++s)
            sheets.append(QJsonObject{{QStringLiteral("name"), history.sheet_name(s)},
                                      {QStringLiteral("cells"),
                                       QJsonArray::fromStringList(history_row(history, s, row))}});
        const QJsonObject poll{{QStringLiteral("row"), row}, {QStringLiteral("sheets"), sheets}};
        out << QJsonDocument(poll).toJson(QJsonDocument::Compact) << '\n';
    } else {
        for (int s = 1; s <= measure::kSheets; ++s)
            out << measure::history_csv_line(history, s, row, history.sheet_name(s)) << '\n';
    }
    out.flush();
}

} // namespace

int run_poll(const Options& o, shell::AppContext& app, link::Engine& engine, QTextStream& out,
             QTextStream& err) {
    platform::Workbook values;
    platform::Workbook history;
    QString why;
    if (!measure::load_value_grid(values, &why) || !measure::load_history_grid(history, &why)) {
        err << "dpm-cli: " << why << Qt::endl;
        return 1;
    }
    measure::TrendData trend(1); // the chart is the window's; keep the newest point only
    platform::NoProgress progress;
    platform::Prompt& prompt = app.prompt;
    measure::RegularPoll poll(engine, values, history, trend, progress, prompt, app.clock);
    // Connected before the printing below: a row is on the disk before it is printed.
    measure::HistoryJournal journal(history, poll, prompt, app.clock, [&o] { return o.journal; });
    journal.set_enabled(!o.journal.isEmpty());

    const bool periodic = !o.interval.isEmpty() || o.poll_count != 1;
    if (periodic && !measure::RegularPoll::interval_for(o.interval)) {
        prompt.message(QStringLiteral("延时时间最大1分钟！"), {});
        return 2;
    }

    int polls = 0;
    bool all_read = true;
    if (o.output == Output::Csv) print_csv_header(history, out);
    QEventLoop loop;
    QObject::connect(&poll, &measure::RegularPoll::poll_finished, &poll, [&](bool ok, int row) {
        ++polls;
        if (ok)
            print_poll(history, row, o.output, out);
        else {
            all_read = false;
            err << poll.op_label() << QStringLiteral("失败!") << Qt::endl;
            err << "dpm-cli: " << link_reason(engine)
                << Qt::endl; // the window says what, this says why
        }
        if (o.poll_count > 0 && polls >= o.poll_count) {
            poll.stop();
            loop.quit();
        }
    });

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &poll, [&] {
        if (!interrupted) return;
        poll.stop();
        loop.quit();
    });
    watch.start(100);

    poll.start(periodic, o.interval.isEmpty() ? QStringLiteral("0") : o.interval);
    const bool check_passed =
        periodic ? poll.state() == measure::RegularPoll::State::Polling : polls > 0;
    if (!check_passed && polls == 0 && engine.last_error() != link::LinkError::None)
        err << "dpm-cli: " << link_reason(engine) << Qt::endl;
    if (periodic && check_passed && !interrupted) loop.exec();
    poll.stop();

    if (!o.xlsx.isEmpty()) {
        QString why;
        if (!platform::write_xlsx(history, o.xlsx, &why)) {
            err << "dpm-cli: cannot write " << o.xlsx << ": " << why << Qt::endl;
            return 1;
        }
    }
    return check_passed && all_read ? 0 : 1;
}

} // namespace dpm::cli
