#pragma once
// The thread that keeps one libmosquitto client's connection: it connects
// (non-blocking; the host's name is looked up here, off the agent's event
// loop), runs the library's network loop until the connection ends, waits and
// connects again: 1 s, doubling up to 30 s, and 1 s again after a connection
// that held. Unlike the library's own loop thread, it reports every attempt
// that fails and every connection that ends, with the library's code and
// errno, so the log can say why. The library's callbacks run on this thread.

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct mosquitto;

namespace dpm::agent {

class MqttLoop {
public:
    // Called on the loop's thread: an attempt or a connection ended with
    // `rc` (MOSQ_ERR_*) and `error` (errno, or the resolver's code for MOSQ_ERR_EAI).
    using Ended = std::function<void(int rc, int error)>;

    MqttLoop(mosquitto* client, QByteArray host, int port, int keepalive_s, Ended ended);
    ~MqttLoop(); // stop()
    MqttLoop(const MqttLoop&) = delete;
    MqttLoop& operator=(const MqttLoop&) = delete;

    void start();
    // The connection held: the next wait is the shortest again.
    void held() { held_ = true; }
    // Disconnects and waits for the thread (at most the library's loop
    // timeout of 1 s, or a name lookup in progress).
    void stop();
    // Connection attempts made so far.
    int attempts() const { return attempts_; }

private:
    void run();
    void pause(int seconds);

    mosquitto* client_;
    QByteArray host_;
    int port_;
    int keepalive_s_;
    Ended ended_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> held_{false};
    std::atomic<int> attempts_{0};
};

} // namespace dpm::agent
