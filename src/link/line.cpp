#include "link/line.h"

namespace dpm::link {

Line::Line(const PortDirectory& ports, TrafficLog& traffic, QObject* parent)
    : QObject(parent), ports_(ports), traffic_(traffic) {
    connect(&tcp_, &TcpLink::data_arrival, this, [this] {
        if (!busy()) tcp_.discard_input();
    });
}

void Line::set_settings(const LinkSettings& settings) {
    if (settings == settings_) return;
    settings_ = settings;
    emit settings_changed();
}

bool Line::begin(const Engine* engine) {
    if (in_flight_) return false;
    in_flight_ = engine;
    return true;
}

void Line::end(const Engine* engine) {
    if (in_flight_ == engine) in_flight_ = nullptr;
}

} // namespace dpm::link
