#include "bus_poll_command.h"

#include "cli_lines.h"
#include "interrupt.h"
#include "poll_rows.h"

#include "app/app_context.h"
#include "app/line_endpoint.h"
#include "bus/bus_poll.h"
#include "measure/history_journal.h"
#include "measure/regular_poll.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include <memory>
#include <vector>

namespace dpm::cli {

namespace {

// What the command keeps of one line while its poll runs.
struct PolledLine {
    QString name;
    QString prefix; // before "地址" in messages: the line's name when there are several
    link::Line* line = nullptr;
    std::vector<std::uint8_t> addresses;
    std::vector<std::unique_ptr<measure::HistoryJournal>> journals;
    std::vector<int> read, missed; // polls per meter
    QPointer<bus::BusPoll> poll;   // gone once its poll ended
};

// A line's name as it may stand in a file name: "ttyUSB0", "192.168.1.5_502".
QString file_tag(const LineOptions& l) {
    QString tag =
        l.link.kind == app::LinkKind::DevicePath ? QFileInfo(l.link.device).fileName() : l.name();
    for (QChar& c : tag)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-')) c = u'_';
    return tag + QLatin1Char('-');
}

QString meter_name(const PolledLine& l, int meter) {
    return l.prefix + QStringLiteral("地址 ") +
           QString::number(l.addresses[static_cast<std::size_t>(meter)]);
}

} // namespace

QCoro::Task<int> run_bus_poll(const Options& o, app::AppContext& app, QTextStream& out,
                              QTextStream& err) {
    bus::BusPollOptions options;
    options.rounds = o.poll_count;
    options.timeout_ms = o.timeout_ms.value_or(1000);
    if (!o.interval.isEmpty()) {
        options.interval_ms = measure::RegularPoll::interval_for(o.interval);
        if (!options.interval_ms) {
            co_await app.prompt.message(measure::RegularPoll::delay_rule());
            co_return 2;
        }
    }

    std::vector<LineOptions> given{o.line};
    given.insert(given.end(), o.more_lines.begin(), o.more_lines.end());
    const bool several = given.size() > 1;
    std::vector<std::unique_ptr<link::Line>> more_lines;
    std::vector<std::unique_ptr<PolledLine>> lines;
    bool all_up = true;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const LineOptions& g = given[i];
        auto l = std::make_unique<PolledLine>();
        l->name = g.name();
        l->prefix = several ? l->name + QLatin1Char(' ') : QString();
        if (i == 0) {
            l->line = &app.line;
        } else {
            more_lines.push_back(std::make_unique<link::Line>(app.ports, app.traffic));
            l->line = more_lines.back().get();
            l->line->set_settings(line_settings(o, i));
        }
        if (g.link.tcp()) {
            const auto up = co_await app::connect_gateway(*l->line, g.link);
            if (!up) {
                // The other lines are polled all the same.
                err << QStringLiteral("dpm-cli: 网络未连接：") << l->name << ' ' << up.error()
                    << Qt::endl;
                all_up = false;
                continue;
            }
        }
        l->addresses = g.addresses;
        if (l->addresses.empty()) l->addresses.push_back(static_cast<std::uint8_t>(o.address));
        auto meters = bus::BusPoll::make_meters(l->addresses);
        if (!meters) {
            err << "dpm-cli: " << meters.error() << Qt::endl;
            for (const auto& made : lines)
                delete made->poll.data(); // made, never started
            co_return 1;
        }
        for (const bus::BusMeter& m : *meters) {
            auto journal = std::make_unique<measure::HistoryJournal>(
                m.data->history, app.prompt, app.clock, [&o] { return o.journal; });
            journal->set_meter(m.address, several ? file_tag(g) : QString());
            journal->set_enabled(!o.journal.isEmpty());
            l->journals.push_back(std::move(journal));
        }
        l->read.assign(l->addresses.size(), 0);
        l->missed.assign(l->addresses.size(), 0);
        l->poll = new bus::BusPoll(app.jobs, app.prompt, *l->line, app.clock, std::move(*meters),
                                   options);
        lines.push_back(std::move(l));
    }

    if (o.output == Output::Csv && !lines.empty()) {
        const auto& history = lines.front()->poll->meters().front().data->history;
        print_csv_header(history, true, out);
    }
    for (const auto& owned : lines) {
        PolledLine* l = owned.get();
        bus::BusPoll* poll = l->poll;
        // Connected with the poll as context: nothing of it is called once it is gone.
        QObject::connect(
            poll, &bus::BusPoll::polled, poll, [&o, &out, l, poll](int m, bool ok, int row) {
                const auto k = static_cast<std::size_t>(m);
                if (!ok) {
                    ++l->missed[k];
                    return;
                }
                ++l->read[k];
                l->journals[k]->polled(ok, row); // a row is on the disk before it is printed
                print_poll(poll->meters()[k].data->history, row, o.output,
                           MeterTag{l->name, l->addresses[k]}, out);
            });
        QObject::connect(poll, &bus::BusPoll::meter_failed,
                         [&err, l](int m, const QString& reason) {
                             err << meter_name(*l, m) << QStringLiteral("：") << reason
                                 << QStringLiteral("，稍后重试") << Qt::endl;
                         });
        QObject::connect(poll, &bus::BusPoll::meter_back, [&err, l](int m) {
            err << meter_name(*l, m) << QStringLiteral("：恢复应答") << Qt::endl;
        });
    }

    QObject scope;
    QTimer watch;
    stop_when_interrupted(watch, &scope, [&lines] {
        for (const auto& l : lines)
            if (l->poll) l->poll->stop();
    });
    // Each end is taken as its poll starts: a poll deletes itself when it
    // ends, perhaps while another line's poll is still awaited.
    std::vector<QCoro::Task<bool>> ends;
    for (const auto& l : lines) {
        l->poll->start();
        ends.push_back(platform::ended(*l->poll));
    }
    for (QCoro::Task<bool>& end : ends)
        co_await std::move(end);

    bool all_read = all_up;
    int unjournalled = 0;
    for (const auto& l : lines) {
        for (std::size_t k = 0; k < l->addresses.size(); ++k) {
            err << meter_name(*l, static_cast<int>(k)) << QStringLiteral("：读取") << l->read[k]
                << QStringLiteral("次，失败") << l->missed[k] << QStringLiteral("次") << Qt::endl;
            all_read = all_read && l->missed[k] == 0 && l->read[k] > 0;
            unjournalled += l->journals[k]->failed_polls();
        }
    }
    if (unjournalled > 0)
        err << "dpm-cli: the rows of " << unjournalled << " polls are not in the journal"
            << Qt::endl;
    co_return all_read&& unjournalled == 0 ? 0 : 1;
}

} // namespace dpm::cli
