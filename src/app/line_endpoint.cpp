#include "app/line_endpoint.h"

#include "link/tcp_connect.h"

namespace dpm::app {

link::LinkSettings with_endpoint(link::LinkSettings s, const Endpoint& e,
                                 link::PortDirectory& ports, int path_com) {
    s.use_tcp = e.tcp();
    s.tcp_protocol = e.protocol();
    switch (e.kind) {
    case LinkKind::ComName:
        s.com_port = e.com_port;
        break;
    case LinkKind::DevicePath:
        ports.set(path_com, e.device);
        s.com_port = path_com;
        break;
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
