#include "shell/termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dpm::shell {

namespace {
constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};
// The socket the handler writes to: a handler may do little more than write(2).
volatile std::sig_atomic_t write_end = -1;

extern "C" void on_termination(int signal) {
    const int saved = errno; // the code it interrupted may be about to read it
    const char number = static_cast<char>(signal);
    const int fd = write_end;
    if (fd >= 0) static_cast<void>(::write(fd, &number, 1));
    errno = saved;
}

void restore_defaults() {
    for (const int s : kSignals) {
        struct sigaction now {};
        if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler == on_termination)
            std::signal(s, SIG_DFL);
    }
}
} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipe_.data()) != 0) return;
    ::fcntl(pipe_[1], F_SETFL, O_NONBLOCK); // a full buffer never blocks the handler
    write_end = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::take);
    for (const int s : kSignals) {
        struct sigaction before {};
        if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_termination;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(s, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    restore_defaults();
    write_end = -1;
    delete notifier_; // before the socket it watches
    for (const int fd : pipe_)
        if (fd >= 0) ::close(fd);
}

void TerminationSignals::take() {
    char number = 0;
    if (::read(pipe_[0], &number, 1) != 1) return;
    restore_defaults();
    notifier_->setEnabled(false);
    emit received(number);
}

} // namespace dpm::shell
