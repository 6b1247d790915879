// dpm-cli: reads and writes meter registers from the command line, on the same
// transaction engine as the desktop tool.

#include "app/adapter_notices.h"
#include "app/app_context.h"
#include "app/line_endpoint.h"
#include "app/link_wording.h"
#include "check_command.h"
#include "cli_lines.h"
#include "cli_options.h"
#include "gateway_advice.h"
#include "harmonics_command.h"
#include "link/engine.h"
#include "params_command.h"
#include "platform/pending.h"
#include "poll_command.h"
#include "pq_command.h"
#include "records_command.h"
#include "scan_command.h"
#include "stream_prompt.h"
#include "terminal_progress.h"

#include "dpm_version.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

using namespace dpm;

namespace {

QCoro::Task<int> read_or_write(const cli::Options& o, app::AppContext& app, QTextStream& out,
                               QTextStream& err) {
    link::Engine engine(app.line, {});
    if (o.command == cli::Command::Read) {
        const link::ResultKind kind = o.kind == cli::Kind::Int16   ? link::ResultKind::Int16
                                      : o.kind == cli::Kind::Int32 ? link::ResultKind::Int32
                                                                   : link::ResultKind::Single;
        const auto result = co_await engine.TX(o.start, kind, o.count);
        if (!result) {
            err << QStringLiteral("dpm-cli: 读取失败：") << app::describe(result.error())
                << Qt::endl;
            co_return 1;
        }
        for (double v : *result) {
            // In the C locale's form whatever the process's: scripts read it.
            char text[32];
            const auto written =
                kind == link::ResultKind::Single
                    ? std::to_chars(text, text + sizeof text, v, std::chars_format::general, 7)
                    : std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 0);
            out << QLatin1String(text, written.ptr - text) << '\n';
        }
        co_return 0;
    }
    const link::WriteKind kind =
        o.kind == cli::Kind::Int32 ? link::WriteKind::Integer : link::WriteKind::Single;
    const auto written = co_await engine.TX_set(kind, o.start, static_cast<float>(o.value));
    if (!written) {
        err << QStringLiteral("dpm-cli: 写入失败：") << app::describe(written.error()) << Qt::endl;
        co_return 1;
    }
    co_return 0;
}

QCoro::Task<int> run(const cli::Options& o, app::AppContext& app, QTextStream& out,
                     QTextStream& err, cli::TerminalProgress& progress) {
    // A bus poll brings up each of its lines itself.
    if (o.line.link.tcp() && o.command != cli::Command::Pq && !cli::bus_poll(o)) {
        if (const auto up = co_await app::connect_gateway(app.line, o.line.link); !up) {
            err << QStringLiteral("dpm-cli: 网络未连接：") << up.error() << Qt::endl;
            co_return 1;
        }
    }
    switch (o.command) {
    case cli::Command::Poll:
        co_return co_await cli::run_poll(o, app, out, err);
    case cli::Command::Check:
        co_return co_await cli::run_check(o, app, out, err);
    case cli::Command::Pq:
        co_return cli::run_pq(o, out, err);
    case cli::Command::Harmonics:
        co_return co_await cli::run_harmonics(o, app, out, err, progress);
    case cli::Command::Records:
        co_return co_await cli::run_records(o, app, err, progress);
    case cli::Command::Scan:
        co_return co_await cli::run_scan(o, app, out, progress);
    case cli::Command::ParamsRead:
    case cli::Command::ParamsWrite:
    case cli::Command::ParamsDiff:
        co_return co_await cli::run_params(o, app, out, err, progress);
    case cli::Command::Read:
    case cli::Command::Write:
        break;
    }
    co_return co_await read_or_write(o, app, out, err);
}

} // namespace

int main(int argc, char** argv) {
    // A headless tool needs no GLib integration; Qt's own dispatcher wakes faster.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    const auto options = cli::parse_options(app.arguments().mid(1));
    if (!options) {
        err << "dpm-cli: " << options.error() << "\n" << cli::usage();
        return 2;
    }
    const cli::Options& o = *options;
    if (o.help) {
        out << cli::usage();
        return 0;
    }
    if (o.version) {
        out << "dpm-cli " << DPM_VERSION << Qt::endl;
        return 0;
    }
    if (o.list_ports) {
        const auto ports = link::PortDirectory::discover();
        for (const auto& e : ports.entries())
            out << e.name() << '\t' << e.path << '\n';
        return 0;
    }

    // The long commands' progress line, erased before any other text on stderr.
    cli::TerminalProgress progress(err, o.quiet);
    // What the desktop's main() builds, without a settings file. Nobody is
    // there to answer the records' time estimate: it is printed and the
    // download goes on.
    cli::StreamPrompt prompt(err, o.command == cli::Command::Records, &progress);
    app::AppContext context(prompt);
    // A gateway in the other mode is answered with the option to give.
    const app::GatewayAdviceScope advice(cli::gateway_reason);
    // An adapter setting the device does not take is said once; the command goes on.
    const app::AdapterNotices notices([&err, &progress](const QStringList& texts) {
        progress.clear();
        for (const QString& text : texts)
            err << "dpm-cli: " << text << Qt::endl;
    });
    if (o.trace)
        QObject::connect(&context.traffic, &link::TrafficLog::recorded,
                         [&err, &progress](const link::TrafficEntry& e) {
                             progress.clear();
                             err << link::traffic_line(e) << Qt::endl;
                         });
    // Walking the system's serial ports costs more than a whole read: only
    // a COM name needs them.
    auto by_com_number = [](const cli::LineOptions& l) {
        return l.link.kind == app::LinkKind::ComName;
    };
    if (by_com_number(o.line) ||
        std::any_of(o.more_lines.begin(), o.more_lines.end(), by_com_number))
        context.ports = link::PortDirectory::discover();
    context.line.set_settings(cli::line_settings(o, 0));

    int code = 1;
    QTimer::singleShot(0, &app, [&] {
        run(o, context, out, err, progress).then([&code](int c) {
            code = c;
            QCoreApplication::exit(c);
        });
    });
    app.exec();
    // A job that is still winding down (an interrupted download) ends before its context.
    context.jobs.abort_all();
    if (context.jobs.running() > 0) {
        QEventLoop wind_down;
        QObject::connect(&context.jobs, &platform::Jobs::all_done, &wind_down, &QEventLoop::quit);
        wind_down.exec();
    }
    return code;
}
