/*
 * Lends the shared TcpLink to one exchange: open ties its arrival and closed events to this
 * transport's signals, and close unties them while the socket stays connected.
 */
#include "link/tcp_transport.h"

namespace dpm::link {

TcpTransport::TcpTransport(TcpLink& tcp, QObject* parent) : Transport(parent), tcp_(tcp) {}

LinkResult<void> TcpTransport::open(const LinkSettings&) {
    // Unties an earlier open first; otherwise two connections would signal each arrival twice.
    close();
    if (!tcp_.is_connected()) {
        tcp_.resume(); // a gateway that dropped us: the next exchange finds it back
        return fault(LinkError::NotConnected);
    }
    arrivals_ = connect(&tcp_, &TcpLink::data_arrival, this, &Transport::arrived);
    drops_ = connect(&tcp_, &TcpLink::closed, this, [this] {
        emit lost(LinkFault{LinkError::NotConnected, {}, {}});
    });
    return {};
}

LinkResult<void> TcpTransport::send(const Bytes& request) {
    if (!tcp_.is_connected()) {
        tcp_.resume();
        return fault(LinkError::NotConnected);
    }
    if (!tcp_.send(request)) return fault(LinkError::NotConnected);
    return {};
}

void TcpTransport::close() {
    disconnect(arrivals_);
    disconnect(drops_);
}

} // namespace dpm::link
