/*
 * Answers HTTP requests with text from the metrics callback, one request a connection. Once
 * listen() has succeeded, new connections go to serve(), which hangs a time limit and the handlers
 * on the socket and returns; the rest happens in the event loop as bytes arrive. The state of a
 * request lives with its socket, so connections do not mix.
 */
#include "agent/metrics_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace dpm::agent {

namespace {
constexpr qsizetype kMaxRequest = 8192;
constexpr int kRequestTimeoutMs = 5000;

// With head set the body is left out but Content-Length still gives its size, as HTTP has it for
// HEAD.
QByteArray response(const char* status, const QByteArray& type, const QByteArray& body, bool head) {
    QByteArray r = QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
                   "\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\nConnection: close\r\n\r\n";
    if (!head) r += body;
    return r;
}
} // namespace

MetricsServer::MetricsServer(std::function<QByteArray()> metrics, QObject* parent)
    : QObject(parent), metrics_(std::move(metrics)) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so they are taken until none is
        // left.
        while (QTcpSocket* s = server_.nextPendingConnection())
            serve(s);
    });
}

Result<void> MetricsServer::listen(const QString& host, quint16 port) {
    // QHostAddress reads numeric addresses and looks up no names: localhost is mapped by hand, and
    // other names end in the fault below.
    const QHostAddress address(host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1")
                                                                  : host);
    if (address.isNull())
        return failed(QStringLiteral("Prometheus: %1 is no address to listen on").arg(host));
    if (!server_.listen(address, port))
        return failed(QStringLiteral("Prometheus: cannot listen on %1:%2: %3")
                          .arg(host)
                          .arg(port)
                          .arg(server_.errorString()));
    return {};
}

void MetricsServer::serve(QTcpSocket* socket) {
    // A child of the socket, so it goes when the socket does. It keeps running after the answer
    // and so also ends a connection that is slow to close.
    auto* limit = new QTimer(socket);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, socket, &QTcpSocket::abort);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
    limit->start(kRequestTimeoutMs);
    // The request as it arrives, kept with the connection; one answer a connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        if (socket->property("answered").toBool()) {
            socket->readAll();
            return;
        }
        *buffer += socket->read(kMaxRequest + 1 - buffer->size());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            // Reads stop at 8193 bytes in total, one over the limit, which is enough to tell that
            // the header is too large.
            if (buffer->size() > kMaxRequest) {
                socket->setProperty("answered", true);
                socket->write(response("431 Request Header Fields Too Large", "text/plain",
                                       "request too large\n", false));
                socket->disconnectFromHost();
            }
            return;
        }
        const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
        const QByteArray method = first.value(0);
        // The query is dropped, so /metrics?x=1 counts as /metrics. value() gives an empty text
        // for a missing part, so a short first line needs no check of its own.
        const QByteArray path = first.value(1).split('?').value(0);
        const bool head = method == "HEAD";
        QByteArray reply;
        if (method != "GET" && !head)
            reply = response("405 Method Not Allowed", "text/plain", "GET only\n", false);
        else if (path == "/metrics")
            reply =
                response("200 OK", "text/plain; version=0.0.4; charset=utf-8", metrics_(), head);
        else
            reply = response("404 Not Found", "text/plain", "see /metrics\n", head);
        socket->setProperty("answered", true);
        socket->write(reply);
        socket->disconnectFromHost();
        buffer->clear();
    });
}

} // namespace dpm::agent
