#include "cli_lines.h"

#include "platform/pending.h"

#include <QTimer>

#include <memory>

namespace dpm::cli {

link::LinkSettings line_settings(const LineOptions& l, int address, link::PortDirectory& ports,
                                 int device_port) {
    link::LinkSettings settings;
    settings.address = *link::DeviceAddress::from(address); // checked by the options
    settings.com_port = l.com_port;
    settings.baud = l.baud;
    settings.use_tcp = !l.tcp_host.isEmpty();
    if (!l.device.isEmpty()) {
        ports.set(device_port, l.device);
        settings.com_port = device_port;
    }
    return settings;
}

QCoro::Task<Result<void>> connect_tcp(link::TcpLink& tcp, const LineOptions& l) {
    tcp.set_remote_host(l.tcp_host);
    tcp.set_remote_port(QString::number(l.tcp_port));
    auto outcome = std::make_shared<Pending<QString>>(); // empty: connected
    QTimer limit;
    limit.setSingleShot(true);
    const auto a =
        QObject::connect(&tcp, &link::TcpLink::connected, [outcome] { outcome->set({}); });
    const auto b = QObject::connect(&tcp, &link::TcpLink::error,
                                    [outcome](const QString& d) { outcome->set(d); });
    QObject::connect(&limit, &QTimer::timeout,
                     [outcome] { outcome->set(QStringLiteral("连接超时")); });
    limit.start(3000);
    tcp.connect_to_host();
    const QString error = co_await *outcome;
    QObject::disconnect(a);
    QObject::disconnect(b);
    if (tcp.is_connected()) co_return {};
    const QString why = error.isEmpty() ? QStringLiteral("连接超时") : error;
    co_return failed(why);
}

} // namespace dpm::cli
