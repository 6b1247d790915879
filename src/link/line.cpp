/*
 * Keeps two claims on the line apart: in_flight_ for the running exchange and holder_ for an
 * engine whose port stays open afterwards. begin makes a foreign holder close its port first; end
 * leaves the hold in place.
 */
#include "link/line.h"

#include "link/traffic_log.h"

namespace dpm::link {

Line::Line(const PortDirectory& ports, TrafficLog& traffic, QObject* parent)
    : QObject(parent), ports_(ports), traffic_(traffic) {
    connect(&tcp_, &TcpLink::data_arrival, this, [this] {
        if (busy()) return;
        // A late reply, or a gateway's own chatter: it answers nothing asked.
        TrafficEntry stray;
        stray.kind = FrameKind::Stray;
        stray.bytes = tcp_.take_all();
        traffic_.record(std::move(stray));
        note_frame_end(std::chrono::steady_clock::now());
    });
}

void Line::set_settings(const LinkSettings& settings) {
    if (settings == settings_) return;
    // No owner is null, so any holder closes its port before the settings change.
    take_port(nullptr);
    settings_ = settings;
    emit settings_changed();
}

bool Line::begin(Owner owner) {
    if (in_flight_) return false;
    take_port(owner);
    in_flight_ = owner;
    return true;
}

void Line::end(Owner owner) {
    if (in_flight_ == owner) in_flight_ = nullptr;
}

void Line::hold(Owner owner, std::function<void()> let_go) {
    holder_ = owner;
    let_go_ = std::move(let_go);
}

void Line::take_port(Owner owner) {
    if (!holder_ || holder_ == owner) return;
    holder_ = nullptr;
    // Holder and callback are cleared before the call, so a release from inside it cannot destroy
    // the running function.
    std::exchange(let_go_, {})();
}

void Line::release(Owner owner) {
    if (holder_ != owner) return;
    holder_ = nullptr;
    let_go_ = {};
}

} // namespace dpm::link
