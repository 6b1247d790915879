#pragma once
// Telling the service manager how a service is doing (systemd's notify
// protocol: a datagram to the socket in $NOTIFY_SOCKET). With Type=notify
// the unit counts as started only once the program says READY=1, so the
// manager sends no reload (SIGHUP) while the program is still loading, and
// a start that fails shows as a failed start.

#include <QByteArray>

namespace dpm::platform {

// Sends `state` ("READY=1", "STOPPING=1"); nothing without a manager that
// listens. Whether it was sent.
bool notify_service_manager(const QByteArray& state);

} // namespace dpm::platform
