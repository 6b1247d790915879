/*
 * Polls the meters of one or more serial or network lines at an interval, prints each successful
 * reading and journals it if asked. The options become lines of a fleet, which is connected first;
 * then each meter on a polled line gets its grids and journal, and only after that do the polls
 * start. From there the work is driven by the fleet's signals, while the coroutine waits for the
 * fleet to end by itself or by an interrupt. The counts gathered by the handlers then give the
 * summary and the exit code.
 */
#include "bus_poll_command.h"

#include "cli_lines.h"
#include "interrupt.h"
#include "poll_rows.h"

#include "app/app_context.h"
#include "bus/fleet.h"
#include "measure/history_journal.h"
#include "measure/regular_poll.h"

#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <memory>
#include <vector>

namespace dpm::cli {

namespace {

// The fleet's messages in dpm-cli's words.
bus::FleetWording chinese() {
    bus::FleetWording w;
    w.meter = QStringLiteral("%1地址 %2");
    w.silent = QStringLiteral("%1：%2，稍后重试");
    w.back = QStringLiteral("%1：恢复应答");
    w.unreached = QStringLiteral("dpm-cli: 网络未连接：%1 %2");
    return w;
}

// What the command keeps of one meter: its grids, its journal of them and how its polls went.
struct MeterOutput {
    // Declared before the journal, which is built on the history in these grids, so that it is
    // destroyed after it.
    std::shared_ptr<measure::MeasureData> grids;
    std::unique_ptr<measure::HistoryJournal> journal;
    int read = 0, missed = 0;
};

// A line's name as it may stand in a file name: "ttyUSB0", "192.168.1.5_502".
QString file_tag(const LineOptions& l) {
    // A device path gives its last part only: "/dev/ttyUSB0" becomes "ttyUSB0-". The closing dash
    // sets the tag off from what follows it.
    QString tag =
        l.link.kind == app::LinkKind::DevicePath ? QFileInfo(l.link.device).fileName() : l.name();
    for (QChar& c : tag)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-')) c = u'_';
    return tag + QLatin1Char('-');
}

} // namespace

// The parameters are references and the coroutine keeps no copies, so the caller must keep all
// four alive until the task ends. It gives 2 for an interval that is refused and 1 for a line that
// cannot be added.
QCoro::Task<int> run_bus_poll(const Options& o, app::AppContext& app, QTextStream& out,
                              QTextStream& err) {
    std::optional<int> interval_ms;
    if (!o.interval.isEmpty()) {
        interval_ms = measure::RegularPoll::interval_for(o.interval);
        if (!interval_ms) {
            co_await app.prompt.message(measure::RegularPoll::delay_rule());
            co_return 2;
        }
    }

    // The order matters: index 0 is the main line, and the same index later picks the settings,
    // the tag and the entry in `meters`.
    std::vector<LineOptions> given{o.line};
    given.insert(given.end(), o.more_lines.begin(), o.more_lines.end());
    const bool several = given.size() > 1;
    bus::FleetOptions options;
    options.rounds = o.poll_count;
    options.grids = bus::Grids::Kept; // rows printed and journalled
    options.name_lines = several;
    options.wording = chinese();
    // Indexed by the fleet's line number, which matches `given` because a line that fails to be
    // added ends the command. Lines not polled keep an empty entry. Declared before the fleet,
    // whose handlers refer to it, so that it outlives the fleet.
    std::vector<std::vector<MeterOutput>> meters(given.size()); // of the lines polled
    // Every line's frames in the one traffic log --trace shows.
    bus::Fleet fleet({app.jobs, app.prompt, app.ports, app.clock, &app.traffic}, options);
    for (std::size_t i = 0; i < given.size(); ++i) {
        bus::FleetLine line;
        line.endpoint = given[i].link;
        line.settings = line_settings(o, i);
        line.interval_ms = interval_ms;
        line.timeout_ms = o.timeout_ms.value_or(1000);
        line.line = i == 0 ? &app.line : nullptr; // the first is the context's
        for (const link::DeviceAddress a : given[i].addresses)
            line.meters.push_back({a, std::nullopt});
        // With no address listed, the one from the line's settings is polled, so a line has at
        // least one meter.
        if (line.meters.empty()) line.meters.push_back({line.settings.address, std::nullopt});
        if (auto added = fleet.add_line(std::move(line)); !added) {
            err << "dpm-cli: " << added.error() << Qt::endl;
            co_return 1;
        }
    }
    // Connected before connect_gateways(), since a signal raised with no handler attached is lost.
    QObject::connect(&fleet, &bus::Fleet::message,
                     [&err](const QString& text) { err << text << Qt::endl; });
    // The other lines are polled all the same.
    bool all_up = true;
    QObject::connect(&fleet, &bus::Fleet::unreached, [&all_up] { all_up = false; });
    co_await fleet.connect_gateways();

    bool header = o.output == Output::Csv;
    for (int l = 0; l < fleet.line_count(); ++l) {
        if (!fleet.polled_line(l)) continue;
        const auto k = static_cast<std::size_t>(l);
        for (int m = 0; m < fleet.meter_count(l); ++m) {
            MeterOutput output;
            output.grids = fleet.grids(l, m);
            // The exchange yields true once at most, so several meters share a single CSV header.
            if (std::exchange(header, false)) print_csv_header(output.grids->history, true, out);
            output.journal = std::make_unique<measure::HistoryJournal>(
                output.grids->history, app.prompt, app.clock, [&o] { return o.journal; });
            output.journal->set_meter(fleet.line(l).meters[static_cast<std::size_t>(m)].address,
                                      several ? file_tag(given[k]) : QString());
            output.journal->set_enabled(!o.journal.isEmpty());
            meters[k].push_back(std::move(output));
        }
    }
    QObject::connect(
        &fleet, &bus::Fleet::polled,
        [&](int l, int m, bool ok, const bus::BusMeter& read, int row) {
            MeterOutput& output = meters[static_cast<std::size_t>(l)][static_cast<std::size_t>(m)];
            // A missed poll is counted, but neither journalled nor printed.
            if (!ok) {
                ++output.missed;
                return;
            }
            ++output.read;
            output.journal->polled(ok, row); // a row is on the disk before it is printed
            print_poll(read.data->history, row, o.output,
                       MeterTag{fleet.line_name(l), read.address}, out);
        });

    QObject scope;
    QTimer watch;
    stop_when_interrupted(watch, &scope, [&fleet] { fleet.abort(); });
    // Started last: the handler above indexes `meters`, which must be filled by then.
    fleet.start_polls();
    co_await fleet.ended();

    bool all_read = all_up;
    int unjournalled = 0;
    for (int l = 0; l < fleet.line_count(); ++l) {
        if (!fleet.polled_line(l)) continue;
        for (int m = 0; m < fleet.meter_count(l); ++m) {
            const MeterOutput& output =
                meters[static_cast<std::size_t>(l)][static_cast<std::size_t>(m)];
            err << fleet.meter_name(l, m) << QStringLiteral("：读取") << output.read
                << QStringLiteral("次，失败") << output.missed << QStringLiteral("次") << Qt::endl;
            // A meter with no reading at all fails the run too, even with none missed, as when an
            // interrupt comes before its first poll. Three read and one missed also gives exit
            // code 1.
            all_read = all_read && output.missed == 0 && output.read > 0;
            unjournalled += output.journal->failed_polls();
        }
    }
    if (unjournalled > 0)
        err << "dpm-cli: the rows of " << unjournalled << " polls are not in the journal"
            << Qt::endl;
    co_return all_read&& unjournalled == 0 ? 0 : 1;
}

} // namespace dpm::cli
