#pragma once
// The agent's HTTP endpoint for Prometheus: GET /metrics answers the
// exposition text, anything else 404 (or 405 for another method). A request
// larger than 8 KiB or slower than 5 s is cut off, so a hostile peer costs
// nothing lasting.

#include "platform/result.h"

#include <QObject>
#include <QTcpServer>

#include <functional>

namespace dpm::agent {

class MetricsServer : public QObject {
    Q_OBJECT
public:
    MetricsServer(std::function<QByteArray()> metrics, QObject* parent = nullptr);
    Result<void> listen(const QString& host, quint16 port);
    quint16 port() const { return server_.serverPort(); }

private:
    void serve(QTcpSocket* socket);

    std::function<QByteArray()> metrics_;
    QTcpServer server_;
};

} // namespace dpm::agent
