/*
 * Tracks two engines: the one whose exchange is in flight and the one that left its serial port
 * open. begin() and end() bracket an exchange, and begin() also makes a different holder close its
 * port.
 */
#include "link/line.h"

#include "link/engine.h"

namespace dpm::link {

Line::Line(const PortDirectory& ports, TrafficLog& traffic, QObject* parent)
    : QObject(parent), ports_(ports), traffic_(traffic) {
    connect(&tcp_, &TcpLink::data_arrival, this, [this] {
        if (!busy()) tcp_.discard_input();
    });
}

void Line::set_settings(const LinkSettings& settings) {
    if (settings == settings_) return;
    // The holder is cleared before the call, because close_held_port() calls back into release().
    if (holder_) std::exchange(holder_, nullptr)->close_held_port();
    settings_ = settings;
    emit settings_changed();
}

bool Line::begin(const Engine* engine) {
    if (in_flight_) return false;
    take_port(engine);
    in_flight_ = engine;
    return true;
}

void Line::end(const Engine* engine) {
    // An engine's destructor calls this too, so an engine that is not the one in flight must not
    // free the line.
    if (in_flight_ == engine) in_flight_ = nullptr;
}

void Line::take_port(const Engine* engine) {
    if (holder_ && holder_ != engine) std::exchange(holder_, nullptr)->close_held_port();
}

void Line::release(const Engine* engine) {
    if (holder_ == engine) holder_ = nullptr;
}

} // namespace dpm::link
