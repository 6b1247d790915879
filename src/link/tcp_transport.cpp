#include "link/tcp_transport.h"

namespace dpm::link {

TcpTransport::TcpTransport(TcpLink& tcp, QObject* parent) : Transport(parent), tcp_(tcp) {}

LinkResult<void> TcpTransport::open(const LinkSettings&) {
    close();
    if (!tcp_.is_connected()) {
        tcp_.resume(); // a gateway that dropped us: the next exchange finds it back
        return fault(LinkError::NotConnected);
    }
    arrivals_ = connect(&tcp_, &TcpLink::data_arrival, this, &TcpTransport::on_arrival);
    drops_ = connect(&tcp_, &TcpLink::closed, this, [this] {
        emit lost(LinkFault{LinkError::NotConnected, {}, {}});
    });
    return {};
}

LinkResult<void> TcpTransport::send(const Bytes& request, long reply_length) {
    if (!tcp_.is_connected()) {
        tcp_.resume();
        return fault(LinkError::NotConnected);
    }
    tcp_.discard_input(); // late bytes of an earlier attempt are not this reply
    // Writes wait for their 8 bytes too, so a reply split by the network is not cut.
    expected_ = reply_length;
    if (!tcp_.send(request)) return fault(LinkError::NotConnected);
    return {};
}

void TcpTransport::on_arrival() {
    if (expected_ > 0 && tcp_.bytes_available() >= expected_) emit reply_ready();
}

void TcpTransport::close() {
    disconnect(arrivals_);
    disconnect(drops_);
    expected_ = 0;
}

} // namespace dpm::link
