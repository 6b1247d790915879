/*
 * Forwards the socket's arrivals to the engine set by route_to() until that engine calls
 * release(), and discards them when there is none.
 */
#include "link/tcp_router.h"

#include "link/engine.h"
#include "link/tcp_link.h"

namespace dpm::link {

TcpRouter::TcpRouter(TcpLink& tcp, QObject* parent) : QObject(parent), tcp_(tcp) {
    connect(&tcp_, &TcpLink::data_arrival, this, &TcpRouter::on_arrival);
}

void TcpRouter::route_to(Engine* engine) {
    current_ = engine;
}

void TcpRouter::release(const Engine* engine) {
    // A release from an engine already replaced must not cut off its successor.
    if (current_ == engine) current_ = nullptr;
}

Engine* TcpRouter::current() const {
    return current_;
}

void TcpRouter::on_arrival(qint64 available) {
    if (current_)
        current_->on_tcp_data(available);
    else
        tcp_.discard_input();
}

} // namespace dpm::link
