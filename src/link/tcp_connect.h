#pragma once
// Brings up a line's TCP connection to a gateway: connected, or the reason
// when it does not come up within the time given.

#include "link/tcp_link.h"
#include "platform/result.h"

#include <qcoro/qcorotask.h>

namespace dpm::link {

QCoro::Task<Result<void>> connect_tcp(TcpLink& tcp, QString host, quint16 port,
                                      int timeout_ms = 3000);

} // namespace dpm::link
