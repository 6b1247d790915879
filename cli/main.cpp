// dpm-cli: reads and writes meter registers from the command line, on the same
// transaction engine as the desktop tool.

#include "cli_options.h"
#include "harmonics_command.h"
#include "link/engine.h"
#include "link_reason.h"
#include "params_command.h"
#include "poll_command.h"
#include "records_command.h"
#include "shell/app_context.h"
#include "stream_prompt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using namespace dpm;

namespace {

constexpr int kDevicePort = 1; // the COM number --device is listed under

bool connect_tcp(link::TcpLink& tcp, const cli::Options& o, QString* error) {
    tcp.set_remote_host(o.tcp_host);
    tcp.set_remote_port(QString::number(o.tcp_port));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&tcp, &link::TcpLink::connected, &loop, &QEventLoop::quit);
    QObject::connect(&tcp, &link::TcpLink::error, &loop, [&](const QString& d) {
        *error = d;
        loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        *error = QStringLiteral("connection timed out");
        loop.quit();
    });
    limit.start(3000);
    tcp.connect_to_host();
    loop.exec();
    return tcp.is_connected();
}

} // namespace

#include "dpm_version.h"

int main(int argc, char** argv) {
    // A headless tool needs no GLib integration; Qt's own dispatcher wakes faster.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QString error;
    const auto options = cli::parse_options(app.arguments().mid(1), &error);
    if (!options) {
        err << "dpm-cli: " << error << "\n" << cli::usage();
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

    // What the desktop's main() builds, without a settings file.
    cli::StreamPrompt prompt(err);
    shell::AppContext app_context(prompt, QString());
    if (o.trace)
        QObject::connect(
            &app_context.link.traffic, &link::TrafficLog::recorded,
            [&err](const link::TrafficEntry& e) { err << link::traffic_line(e) << Qt::endl; });
    link::SharedLink& shared = app_context.link;
    shared.ports = link::PortDirectory::discover();
    shared.state.para[0] = o.address;
    shared.state.para[1] = o.com_port;
    shared.state.para[2] = o.baud;
    if (!o.device.isEmpty()) {
        shared.ports.set(kDevicePort, o.device);
        shared.state.para[1] = kDevicePort;
    }
    link::Engine engine(shared, {});
    if (!o.tcp_host.isEmpty()) {
        shared.state.use_tcp = true;
        if (!connect_tcp(shared.tcp, o, &error)) {
            err << "dpm-cli: not connected: " << error << Qt::endl;
            return 1;
        }
    }

    if (o.command == cli::Command::Poll) return cli::run_poll(o, app_context, engine, out, err);
    if (o.command == cli::Command::Harmonics) return cli::run_harmonics(o, app_context, out, err);
    if (o.command == cli::Command::Records) return cli::run_records(o, app_context, err);
    if (o.command == cli::Command::ParamsRead || o.command == cli::Command::ParamsWrite)
        return cli::run_params(o, app_context, out, err);

    if (o.command == cli::Command::Read) {
        const link::ResultKind kind = o.kind == cli::Kind::Int16   ? link::ResultKind::Int16
                                      : o.kind == cli::Kind::Int32 ? link::ResultKind::Int32
                                                                   : link::ResultKind::Single;
        const link::ReadResult result = engine.TX(o.start, kind, o.count);
        if (!result) {
            err << "dpm-cli: read failed: " << cli::link_reason(engine) << Qt::endl;
            return 1;
        }
        for (double v : result.values) {
            char text[32];
            if (kind == link::ResultKind::Single)
                std::snprintf(text, sizeof text, "%.7g", v);
            else
                std::snprintf(text, sizeof text, "%.0f", v);
            out << text << '\n';
        }
        return 0;
    }

    const link::WriteKind kind =
        o.kind == cli::Kind::Int32 ? link::WriteKind::Integer : link::WriteKind::Single;
    const bool ok = engine.TX_set(kind, static_cast<int>(o.start >> 8),
                                  static_cast<int>(o.start & 0xFF), static_cast<float>(o.value));
    if (!ok) {
        err << "dpm-cli: write failed: " << cli::link_reason(engine) << Qt::endl;
        return 1;
    }
    return 0;
}
