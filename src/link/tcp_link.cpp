#include "link/tcp_link.h"

#include <QCoreApplication>

namespace dpm::link {

namespace {
// The socket's description in the operator's words; Qt's own text (in
// English on most systems) where there is no better one.
QString socket_reason(QAbstractSocket::SocketError e, const QString& qt_text) {
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        return QCoreApplication::translate("dpm::link", "连接被拒绝");
    case QAbstractSocket::HostNotFoundError:
        return QCoreApplication::translate("dpm::link", "找不到主机");
    case QAbstractSocket::SocketTimeoutError:
        return QCoreApplication::translate("dpm::link", "连接超时");
    case QAbstractSocket::NetworkError:
        return QCoreApplication::translate("dpm::link", "网络错误");
    case QAbstractSocket::SocketAccessError:
        return QCoreApplication::translate("dpm::link", "无权访问网络");
    case QAbstractSocket::SocketResourceError:
        return QCoreApplication::translate("dpm::link", "网络资源不足");
    default:
        return QCoreApplication::translate("dpm::link", "网络错误：") + qt_text;
    }
}
} // namespace

TcpLink::TcpLink(QObject* parent) : QObject(parent) {
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        // A request is small and its reply awaited: it goes out at once.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        resuming_ = false;
        emit connected();
    });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] {
        if (closing_) return;
        dropped_ = true; // the peer went away: the next exchange connects again
        emit closed();
    });
    connect(&socket_, &QTcpSocket::readyRead, this,
            [this] { emit data_arrival(socket_.bytesAvailable()); });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // A peer's orderly close is the closed event, not an error.
        if (e == QAbstractSocket::RemoteHostClosedError || closing_) return;
        // A reconnection that fails is that exchange's failure, not a message.
        if (resuming_) {
            resuming_ = false;
            return;
        }
        emit error(socket_reason(e, socket_.errorString()));
    });
}

bool TcpLink::set_remote_port(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) return false;
    port_ = static_cast<quint16>(port);
    return true;
}

void TcpLink::connect_to_host() {
    closing_ = false;
    dropped_ = false;
    resuming_ = false;
    socket_.abort();
    socket_.connectToHost(host_, port_);
}

bool TcpLink::resume() {
    if (!dropped_) return false;
    if (resuming_) return true; // still trying
    resuming_ = true;
    socket_.abort();
    socket_.connectToHost(host_, port_);
    return true;
}

void TcpLink::close() {
    dropped_ = false;
    resuming_ = false;
    closing_ = true;
    socket_.abort();
    closing_ = false;
}

bool TcpLink::send(const Bytes& bytes) {
    if (!is_connected()) return false;
    const auto n = socket_.write(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qint64>(bytes.size()));
    socket_.flush();
    return n == static_cast<qint64>(bytes.size());
}

Bytes TcpLink::take_all() {
    const QByteArray data = socket_.readAll();
    return Bytes(data.begin(), data.end());
}

} // namespace dpm::link
