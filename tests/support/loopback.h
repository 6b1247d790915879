#pragma once
// The loopback as the tests use it: a port nobody listens on, and an HTTP
// GET answered whole (the agent's /metrics, a database's API).

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace dpm::test {

inline quint16 free_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The whole answer, headers and body ("" when nobody answers).
inline QByteArray http_get(quint16 port, const char* path) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(2000)) return {};
    s.write(QByteArray("GET ") + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    QByteArray reply;
    while (s.waitForReadyRead(2000))
        reply += s.readAll();
    return reply;
}

} // namespace dpm::test
