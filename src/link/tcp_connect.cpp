/*
 * Starts a connection on the TcpLink and suspends until connected, error or the time limit sets a
 * shared outcome. The socket's own state, not the event that woke it, then decides the result.
 */
#include "link/tcp_connect.h"

#include "platform/pending.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace dpm::link {

QCoro::Task<Result<void>> connect_tcp(TcpLink& tcp, QString host, quint16 port, int timeout_ms) {
    tcp.set_remote_host(host);
    tcp.set_remote_port(QString::number(port));
    auto outcome = std::make_shared<Pending<QString>>(); // empty: connected
    QTimer limit;
    limit.setSingleShot(true);
    const auto a = QObject::connect(&tcp, &TcpLink::connected, [outcome] { outcome->set({}); });
    const auto b =
        QObject::connect(&tcp, &TcpLink::error, [outcome](const QString& d) { outcome->set(d); });
    QObject::connect(&limit, &QTimer::timeout, [outcome] {
        outcome->set(QCoreApplication::translate("dpm::link", "连接超时"));
    });
    limit.start(timeout_ms);
    // The handlers and the timer are in place before the attempt starts, so an outcome raised at
    // once is not missed.
    tcp.connect_to_host();
    const QString error = co_await *outcome;
    QObject::disconnect(a);
    QObject::disconnect(b);
    if (tcp.is_connected()) co_return {};
    const QString why =
        error.isEmpty() ? QCoreApplication::translate("dpm::link", "连接超时") : error;
    co_return failed(why);
}

} // namespace dpm::link
