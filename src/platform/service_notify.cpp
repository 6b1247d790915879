/*
 * On Linux, sends the state as one datagram on a socket opened and closed within the call, so
 * nothing is kept between calls; elsewhere reports false.
 */
#include "platform/service_notify.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace dpm::platform {

bool notify_service_manager(const QByteArray& state) {
#ifdef Q_OS_LINUX
    // An unset variable gives an empty array, which the size check below turns into false.
    const QByteArray path = qgetenv("NOTIFY_SOCKET");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // "/run/systemd/notify", or "@name" for a name in the abstract namespace.
    if (path.size() < 2 || path.size() >= static_cast<qsizetype>(sizeof address.sun_path) ||
        (path[0] != '/' && path[0] != '@'))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    if (path[0] == '@') address.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Counts only the name's own bytes, "@name" giving the offset plus 5: trailing zeros would
    // become part of an abstract name.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    const auto sent = ::sendto(fd, state.constData(), static_cast<std::size_t>(state.size()),
                               MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), length);
    ::close(fd);
    return sent == state.size();
#else
    Q_UNUSED(state);
    return false;
#endif
}

} // namespace dpm::platform
