#pragma once
// The agent's HTTP endpoint for Prometheus: GET /metrics answers the
// exposition text, anything else 404 (or 405 for another method, 400 for
// no HTTP request). What scrapers, well-meaning or not, can take of the
// agent is bounded, so that none takes file descriptors or memory from the
// serial lines:
//  - at most `connections` at once (32): one more is closed as it comes;
//  - a request of at most 8 KiB, within `request_ms` (5 s) of the connection;
//  - one answer a connection, written once, taken within `response_ms` (10 s),
//    else the connection is dropped. Bytes sent after the request are read
//    and thrown away.
// So each connection holds at most 16 KiB of request bytes and one response
// (the metrics text) for at most 15 s, and the endpoint 32 such.

#include "platform/result.h"

#include <QObject>
#include <QTcpServer>

#include <functional>

namespace dpm::agent {

struct MetricsLimits {
    int connections = 32;
    int request_ms = 5000;
    int response_ms = 10000;
    // The kernel's send buffer of a connection: what a scraper that reads
    // nothing leaves queued there besides the response itself.
    int send_buffer_bytes = 64 * 1024;
};

class MetricsServer : public QObject {
    Q_OBJECT
public:
    MetricsServer(std::function<QByteArray()> metrics, MetricsLimits limits = {},
                  QObject* parent = nullptr);
    Result<void> listen(const QString& host, quint16 port);
    quint16 port() const { return server_.serverPort(); }
    // Connections held now (each with its request or its response).
    int connections() const { return connections_; }

private:
    void serve(QTcpSocket* socket);

    std::function<QByteArray()> metrics_;
    MetricsLimits limits_;
    int connections_ = 0; // before the server, whose connections count down as it goes
    QTcpServer server_;
};

} // namespace dpm::agent
