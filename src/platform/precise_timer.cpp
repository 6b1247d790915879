#include "platform/precise_timer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace dpm {

PreciseTimer::PreciseTimer(QObject* parent) : QObject(parent) {
#ifdef Q_OS_LINUX
    // steady_clock is CLOCK_MONOTONIC on Linux, so its time points are the
    // timerfd's absolute times.
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            if (::read(fd_, &expirations, sizeof expirations) > 0) fire();
        });
        return;
    }
#endif
    fallback_ = new QTimer(this);
    fallback_->setSingleShot(true);
    fallback_->setTimerType(Qt::PreciseTimer);
    connect(fallback_, &QTimer::timeout, this, [this] {
        // A timer may come back a little early: finish the wait.
        if (std::chrono::steady_clock::now() < deadline_)
            start_at(deadline_);
        else
            fire();
    });
}

PreciseTimer::~PreciseTimer() {
#ifdef Q_OS_LINUX
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
#endif
}

void PreciseTimer::start_at(SteadyTime deadline) {
    deadline_ = deadline;
    active_ = true;
#ifdef Q_OS_LINUX
    if (fd_ >= 0) {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch())
                .count();
        itimerspec spec{};
        // A zero value would disarm the timer: a deadline at or before the
        // clock's start is due at once.
        const long long at = ns > 0 ? ns : 1;
        spec.it_value.tv_sec = static_cast<time_t>(at / 1'000'000'000);
        spec.it_value.tv_nsec = static_cast<long>(at % 1'000'000'000);
        ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
        return;
    }
#endif
    const auto left = deadline - std::chrono::steady_clock::now();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    fallback_->start(static_cast<int>(ms > 0 ? ms : 0));
}

void PreciseTimer::stop() {
    active_ = false;
#ifdef Q_OS_LINUX
    if (fd_ >= 0) {
        const itimerspec disarm{};
        ::timerfd_settime(fd_, 0, &disarm, nullptr);
        return;
    }
#endif
    fallback_->stop();
}

void PreciseTimer::fire() {
    if (!active_) return;
    active_ = false;
    emit timeout();
}

} // namespace dpm
