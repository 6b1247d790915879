/*
 * Applies an Endpoint to a line: with_endpoint fills in its settings, connect_gateway opens the
 * TCP connection.
 */
#include "app/line_endpoint.h"

#include "link/tcp_connect.h"

namespace dpm::app {

link::LinkSettings with_endpoint(link::LinkSettings s, const Endpoint& e) {
    s.use_tcp = e.tcp();
    s.tcp_protocol = e.protocol();
    switch (e.kind) {
    case LinkKind::ComName:
        s.com_port = e.com_port;
        break;
    case LinkKind::DevicePath:
        s.device = e.device;
        break;
    // Host and port are not put in the settings; connect_gateway takes them from the endpoint
    // itself.
    case LinkKind::RtuOverTcp:
    case LinkKind::ModbusTcp:
        break;
    }
    return s;
}

QCoro::Task<Result<void>> connect_gateway(link::Line& line, Endpoint e, int timeout_ms) {
    if (!e.tcp()) co_return {};
    co_return co_await link::connect_tcp(line.tcp(), e.host, e.port, timeout_ms);
}

} // namespace dpm::app
