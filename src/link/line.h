#pragma once
// One line to the meters: its link settings, its TCP connection, the one
// exchange in flight on it and the time its last frame ended. Every engine
// on a line shares it, so no second exchange starts on a line while one
// waits, and each request keeps the line's silence after the last frame,
// whichever job sent or received it; separate lines run independently.
// Bytes that arrive on the socket while nothing waits belong to no request:
// they are dropped and shown as stray. An engine in continuous use keeps the
// serial port open between its exchanges until another wants the line.

#include "link/link_fault.h"
#include "link/link_settings.h"
#include "link/tcp_link.h"
#include "platform/precise_timer.h"

#include <QObject>

#include <algorithm>
#include <functional>

namespace dpm::link {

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
    // The next Modbus TCP transaction number on this line: every attempt of
    // every engine its own, so a late reply is never taken for a later one.
    std::uint16_t next_transaction() { return ++transaction_; }

    // The end of the last frame on the line: a reply's last byte as it came,
    // or the moment our own request left the wire. The next request waits
    // for the line's silence after it.
    SteadyTime last_frame_end() const { return last_frame_end_; }
    void note_frame_end(SteadyTime at) { last_frame_end_ = std::max(last_frame_end_, at); }

signals:
    void settings_changed();
    // After every exchange that failed, with its reason.
    void exchange_failed(const dpm::link::LinkFault& fault);

private:
    friend class Engine;
    using Owner = const void*;
    bool begin(Owner owner);
    void end(Owner owner);
    // `owner` keeps its serial port open after its exchange; the next
    // exchange of another engine, new settings or the owner's own release
    // call `let_go`, which closes it.
    void hold(Owner owner, std::function<void()> let_go);
    void release(Owner owner);
    // Makes another engine that keeps the port open close it.
    void take_port(Owner owner);

    const PortDirectory& ports_;
    TrafficLog& traffic_;
    TcpLink tcp_;
    LinkSettings settings_;
    SteadyTime last_frame_end_{};
    std::uint16_t transaction_ = 0;
    Owner in_flight_ = nullptr;
    Owner holder_ = nullptr;
    std::function<void()> let_go_;
};

} // namespace dpm::link
