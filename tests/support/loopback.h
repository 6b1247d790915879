#pragma once
// The loopback as the tests use it: a port nobody listens on, and an HTTP
// GET answered whole (the agent's /metrics), and an HTTP/1.0 exchange (a
// database's API).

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

struct HttpAnswer {
    int status = 0; // 0: no answer
    QByteArray body;
};

// A plain HTTP/1.0 exchange, the server closing after its answer.
inline HttpAnswer http_exchange(quint16 port, const QByteArray& method, const QByteArray& target,
                                const QByteArray& body = {}, const QByteArray& credentials = {}) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(2000)) return {};
    QByteArray request = method + ' ' + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
    if (!credentials.isEmpty())
        request += "Authorization: Basic " + credentials.toBase64() + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    s.write(request);
    QByteArray answer;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000))
        answer += s.readAll();
    answer += s.readAll();
    const qsizetype end = answer.indexOf("\r\n\r\n");
    const QList<QByteArray> status_line = answer.left(answer.indexOf("\r\n")).split(' ');
    return {status_line.size() > 1 ? status_line[1].toInt() : 0,
            end < 0 ? QByteArray() : answer.mid(end + 4)};
}

} // namespace dpm::test
