/*
 * Turns SIGINT and SIGTERM into a flag polled from the event loop, since a signal handler may do
 * little more than set one.
 */
#include "interrupt.h"

#include <QTimer>

#include <csignal>

namespace dpm::cli {

namespace {
volatile std::sig_atomic_t received = 0;
extern "C" void on_signal(int) {
    received = 1;
}
} // namespace

void catch_interrupts() {
    received = 0;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
}

void release_interrupts() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

bool interrupted() {
    return received != 0;
}

void stop_when_interrupted(QTimer& watch, QObject* context, std::function<void()> stop) {
    catch_interrupts();
    QObject::connect(&watch, &QTimer::timeout, context, [stop = std::move(stop)] {
        // The flag stays set, so stop is called on every tick until the watch ends.
        if (interrupted()) stop();
    });
    watch.start(100);
}

} // namespace dpm::cli
