#pragma once
// One line to the meters: its link settings, its TCP connection and the one
// exchange in flight on it. Every engine on a line shares it, so no second
// exchange starts on a line while one waits; separate lines run
// independently. Bytes that arrive on the socket while nothing waits belong
// to no request and are dropped. An engine in continuous use keeps the serial
// port open between its exchanges until another wants the line.

#include "link/link_fault.h"
#include "link/link_settings.h"
#include "link/tcp_link.h"

#include <QObject>

namespace dpm::link {

class Engine;
class PortDirectory;
class TrafficLog;

class Line : public QObject {
    Q_OBJECT
public:
    Line(const PortDirectory& ports, TrafficLog& traffic, QObject* parent = nullptr);

    const LinkSettings& settings() const { return settings_; }
    void set_settings(const LinkSettings& settings);
    TcpLink& tcp() { return tcp_; }
    const PortDirectory& ports() const { return ports_; }
    TrafficLog& traffic() { return traffic_; }

    bool busy() const { return in_flight_ != nullptr; }

signals:
    void settings_changed();
    // After every exchange that failed, with its reason.
    void exchange_failed(const dpm::link::LinkFault& fault);

private:
    friend class Engine;
    bool begin(const Engine* engine);
    void end(const Engine* engine);
    // `engine` keeps its serial port open after its exchange; the next
    // exchange of another engine, new settings or the engine's own release
    // make it close the port.
    void hold(Engine* engine) { holder_ = engine; }
    void release(const Engine* engine);
    // Makes another engine that keeps the port open close it.
    void take_port(const Engine* engine);

    const PortDirectory& ports_;
    TrafficLog& traffic_;
    TcpLink tcp_;
    LinkSettings settings_;
    const Engine* in_flight_ = nullptr;
    Engine* holder_ = nullptr;
};

} // namespace dpm::link
