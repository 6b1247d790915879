#pragma once
// The link objects that exist once for the whole program: the transaction
// state, the port names, the TCP socket and the router that hands its
// arrivals to the engine in flight. Built in main() (or by a test) and given
// to every engine.

#include "link/link_state.h"
#include "link/port_directory.h"
#include "link/tcp_link.h"
#include "link/tcp_router.h"
#include "link/traffic_log.h"

namespace dpm::link {

struct SharedLink {
    LinkState state;
    PortDirectory ports;
    TcpLink tcp;
    TcpRouter router{tcp};
    TrafficLog traffic; // every frame of every engine
};

} // namespace dpm::link
