// dpm-cli: reads and writes meter registers from the command line, on the same
// transaction engine as the desktop tool.

#include "cli_options.h"
#include "poll_command.h"
#include "link/engine.h"
#include "link/port_directory.h"
#include "link/tcp_link.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using namespace dpm;

namespace {

constexpr int kDevicePort = 1; // the COM number --device is listed under

QString failure_text(const link::Engine& engine) {
    using link::LinkError;
    switch (engine.last_error()) {
    case LinkError::Port: {
        const QString why = link::describe(engine.port_error());
        const QString path = engine.port_path();
        return path.isEmpty() ? why : why + QStringLiteral(": ") + path;
    }
    default:
        return link::describe(engine.last_error());
    }
}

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

    link::LinkState state;
    link::PortDirectory ports = link::PortDirectory::discover();
    link::TcpLink tcp;
    state.para[0] = o.address;
    state.para[1] = o.com_port;
    state.para[2] = o.baud;
    if (!o.device.isEmpty()) {
        ports.set(kDevicePort, o.device);
        state.para[1] = kDevicePort;
    }
    link::Engine engine(state, ports, &tcp, {});
    QObject::connect(&tcp, &link::TcpLink::data_arrival, &engine, &link::Engine::on_tcp_data);
    if (!o.tcp_host.isEmpty()) {
        state.use_tcp = true;
        if (!connect_tcp(tcp, o, &error)) {
            err << "dpm-cli: not connected: " << error << Qt::endl;
            return 1;
        }
    }

    if (o.command == cli::Command::Poll) return cli::run_poll(o, engine, out, err);

    if (o.command == cli::Command::Read) {
        const int kind = o.kind == cli::Kind::Int16   ? link::kInt16
                         : o.kind == cli::Kind::Int32 ? link::kInt32
                                                      : link::kSingle;
        const link::Values values = engine.TX(o.start, kind, o.count);
        if (engine.last_error() != link::LinkError::None) {
            err << "dpm-cli: read failed: " << failure_text(engine) << Qt::endl;
            return 1;
        }
        for (double v : values) {
            char text[32];
            if (kind == link::kSingle) std::snprintf(text, sizeof text, "%.7g", v);
            else std::snprintf(text, sizeof text, "%.0f", v);
            out << text << '\n';
        }
        return 0;
    }

    const int kind = o.kind == cli::Kind::Int32 ? 1 : 2;
    const bool ok = engine.TX_set(kind, static_cast<int>(o.start >> 8),
                                  static_cast<int>(o.start & 0xFF), static_cast<float>(o.value));
    if (!ok) {
        err << "dpm-cli: write failed: " << failure_text(engine) << Qt::endl;
        return 1;
    }
    return 0;
}
