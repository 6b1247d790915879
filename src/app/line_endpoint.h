#pragma once
// An endpoint made into what a line goes by: its link settings, a device
// path's entry in the port directory, and the connection to a gateway.

#include "app/endpoint.h"
#include "link/line.h"
#include "link/port_directory.h"

#include <qcoro/qcorotask.h>

namespace dpm::app {

// `settings` with the endpoint's link: a COM name as it is, a device path
// as it is (no COM number stands for it), a TCP gateway with its framing.
link::LinkSettings with_endpoint(link::LinkSettings settings, const Endpoint& endpoint);

// Connects `line` to a TCP endpoint's gateway; nothing to do for a serial
// one. The reason when it does not come up within `timeout_ms`.
QCoro::Task<Result<void>> connect_gateway(link::Line& line, Endpoint endpoint,
                                          int timeout_ms = 3000);

} // namespace dpm::app
