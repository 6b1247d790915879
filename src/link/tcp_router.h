#pragma once
// Hands the TCP socket's arrivals to whichever engine has a transaction in
// flight, so every window's exchanges work over the one socket without any
// window wiring itself to it. Bytes that arrive while nothing waits belong to
// no request and are dropped.

#include <QObject>
#include <QPointer>

namespace dpm::link {

class Engine;
class TcpLink;

class TcpRouter : public QObject {
    Q_OBJECT
public:
    explicit TcpRouter(TcpLink& tcp, QObject* parent = nullptr);

    // The engine that takes the replies until it releases them.
    void route_to(Engine* engine);
    void release(const Engine* engine);
    Engine* current() const;

private:
    void on_arrival(qint64 available);

    TcpLink& tcp_;
    QPointer<Engine> current_;
};

} // namespace dpm::link
