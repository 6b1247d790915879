#pragma once
// Our TCP socket control: remote host and port, connect, close, send and take
// the received bytes, with the events connected, closed by the peer, data
// arrival (with the bytes available) and error (with its description).
// The link carries the same RTU frames as the serial line, CRC included.

#include "link/frame.h"

#include <QObject>
#include <QTcpSocket>

namespace dpm::link {

class TcpLink : public QObject {
    Q_OBJECT
public:
    explicit TcpLink(QObject* parent = nullptr);

    void set_remote_host(const QString& host) { host_ = host; }
    // False when the text is no port number 1..65535.
    bool set_remote_port(const QString& text);
    QString remote_host() const { return host_; }
    quint16 remote_port() const { return port_; }

    void connect_to_host();
    void close();
    // After the peer closed the connection (a gateway restarting): starts
    // connecting again, quietly; the exchange that found the link down fails
    // as usual and a later one finds it up. False when the operator closed it.
    bool resume();
    bool is_connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    bool send(const Bytes& bytes);
    qint64 bytes_available() const { return socket_.bytesAvailable(); }
    Bytes take_all();
    void discard_input() { socket_.readAll(); }

signals:
    void connected();
    void closed();
    void data_arrival(qint64 bytes_available);
    void error(const QString& description);

private:
    QTcpSocket socket_;
    QString host_;
    quint16 port_ = 30000;
    bool closing_ = false;
    bool dropped_ = false;  // closed by the peer, not by us
    bool resuming_ = false; // a quiet reconnection is under way
};

} // namespace dpm::link
