/*
 * Serves the metrics text over HTTP, one answer for each connection. A new socket is counted,
 * given an Exchange that gathers its request, and read until read_metrics_request() reaches a
 * verdict; the answer is then written and the connection closed. One timer bounds first the
 * request and then the taking of the answer. The socket owns its Exchange, so deleting the socket
 * ends the timer and frees the place in the count.
 */
#include "agent/metrics_server.h"

#include "agent/metrics_request.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace dpm::agent {

namespace {

// Content-Length is the body's size even when head leaves the body out, as a HEAD answer describes
// what GET would send.
QByteArray response(const char* status, const QByteArray& type, const QByteArray& body, bool head) {
    QByteArray r = QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
                   "\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\nConnection: close\r\n\r\n";
    if (!head) r += body;
    return r;
}

// A connection's request as it arrives, until it is answered.
class Exchange : public QObject {
public:
    // The limit runs from the moment the connection is served, not from its first byte, so a
    // silent client is dropped as well.
    Exchange(QTcpSocket* socket, int request_ms) : QObject(socket) {
        limit.setSingleShot(true);
        limit.start(request_ms);
    }
    QByteArray request;
    bool answered = false;
    QTimer limit;
};

} // namespace

MetricsServer::MetricsServer(std::function<QByteArray()> metrics, MetricsLimits limits,
                             QObject* parent)
    : QObject(parent), metrics_(std::move(metrics)), limits_(limits) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            if (connections_ >= limits_.connections) {
                // Refused at once: its descriptor is back before the next comes.
                s->abort();
                delete s;
                continue;
            }
            serve(s);
        }
    });
}

Result<void> MetricsServer::listen(const QString& host, quint16 port) {
    // No name is looked up here: apart from localhost, a host that is not a numeric address ends
    // in the error below.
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
    ++connections_;
    // Counted down when the socket is destroyed, not when it disconnects, so the limit covers
    // sockets that still hold memory.
    connect(socket, &QObject::destroyed, this, [this] { --connections_; });
    // Qt reads no more from the kernel than a request may hold.
    socket->setReadBufferSize(kMaxRequestBytes);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, limits_.send_buffer_bytes);
    auto* exchange = new Exchange(socket, limits_.request_ms);
    // abort() drops unsent data and closes at once, where a polite close could wait on the peer.
    connect(&exchange->limit, &QTimer::timeout, socket, &QTcpSocket::abort);
    // Both signals may come for one socket; a repeated deleteLater() still deletes it once.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, exchange] {
        // Late bytes are thrown away so that they neither pile up nor bring a second answer.
        if (exchange->answered) {
            socket->skip(socket->bytesAvailable());
            return;
        }
        // Reads up to the room left. A request of the full 8192 bytes is never Incomplete, so an
        // unanswered exchange has room for at least one byte here.
        exchange->request += socket->read(kMaxRequestBytes - exchange->request.size());
        const MetricsRequest r = read_metrics_request(exchange->request);
        QByteArray reply;
        switch (r.state) {
        case MetricsRequest::State::Incomplete:
            return;
        case MetricsRequest::State::TooLarge:
            reply = response("431 Request Header Fields Too Large", "text/plain",
                             "request too large\n", false);
            break;
        case MetricsRequest::State::Bad:
            reply = response("400 Bad Request", "text/plain", "no HTTP request\n", false);
            break;
        case MetricsRequest::State::Complete: {
            // HEAD on /metrics builds the full text too, because its length goes into the header.
            const bool head = r.method == "HEAD";
            if (r.method != "GET" && !head)
                reply = response("405 Method Not Allowed", "text/plain", "GET only\n", false);
            else if (r.path == "/metrics")
                reply = response("200 OK", "text/plain; version=0.0.4; charset=utf-8", metrics_(),
                                 head);
            else
                reply = response("404 Not Found", "text/plain", "see /metrics\n", head);
            break;
        }
        }
        // Set before the write, so that any later readyRead takes the discarding branch above.
        exchange->answered = true;
        exchange->request = QByteArray();
        socket->write(reply);
        // Closed once the scraper has taken it, or dropped when it does not.
        socket->disconnectFromHost();
        // Restarts the same timer with the response's time: a request complete after 3 s leaves
        // the scraper 10 s more by default. The exchange is still there even if the socket has
        // just disconnected, since deleteLater() waits for the event loop.
        exchange->limit.start(limits_.response_ms);
    });
}

} // namespace dpm::agent
