#include "agent/mqtt_loop.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace dpm::agent {

namespace {
constexpr int kFirstWaitS = 1;
constexpr int kLongestWaitS = 30;
constexpr int kLoopTimeoutMs = 1000;
} // namespace

MqttLoop::MqttLoop(mosquitto* client, QByteArray host, int port, int keepalive_s, Ended ended)
    : client_(client), host_(std::move(host)), port_(port), keepalive_s_(keepalive_s),
      ended_(std::move(ended)) {}

MqttLoop::~MqttLoop() {
    stop();
}

void MqttLoop::start() {
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void MqttLoop::stop() {
    if (!thread_.joinable()) return;
    // DISCONNECT first (the broker then drops the last will); queuing it
    // wakes the library's wait, and the loop writes it out.
    mosquitto_disconnect(client_);
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MqttLoop::pause(int seconds) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopping_.load(); });
}

void MqttLoop::run() {
    int wait_s = kFirstWaitS;
    while (!stopping_) {
        held_ = false;
        // The first call gives the library the host, port and keepalive.
        int rc = attempts_++ == 0
                     ? mosquitto_connect_async(client_, host_.constData(), port_, keepalive_s_)
                     : mosquitto_reconnect_async(client_);
        int error = errno;
        while (rc == MOSQ_ERR_SUCCESS && !stopping_) {
            rc = mosquitto_loop(client_, kLoopTimeoutMs, 1);
            error = errno;
        }
        if (stopping_) break;
        ended_(rc, error);
        if (held_) wait_s = kFirstWaitS;
        pause(wait_s);
        wait_s = std::min(wait_s * 2, kLongestWaitS);
    }
    // A DISCONNECT queued after the last turn of the loop still goes out.
    for (int turn = 0; turn < 3; ++turn)
        if (mosquitto_loop(client_, 100, 1) != MOSQ_ERR_SUCCESS) break;
}

} // namespace dpm::agent
