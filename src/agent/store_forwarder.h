#pragma once
// Feeds one output from the store: takes up to a batch of the records it
// has not taken, hands them to the output and, once it has them, moves the
// output's position on. An output that cannot take them now (no broker, an
// error) is offered the same records again after a pause that doubles from
// 1 s to 60 s and starts at 1 s again after a success: a broker restarting
// is found within a second, one down for hours costs a try a minute. With
// nothing to give it waits for the store's appended(), no polling.

#include "agent/poll_store.h"
#include "agent/store_output.h"
#include "platform/pending.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>

namespace dpm::agent {

struct ForwarderOptions {
    // 100 polls of up to 52 values: about 50 KB, a batch an MQTT broker or
    // a database's write takes in one go.
    std::size_t batch = 100;
    std::chrono::milliseconds first_pause{1000};
    std::chrono::milliseconds longest_pause{60000};
};

class StoreForwarder : public QObject {
    Q_OBJECT
public:
    StoreForwarder(PollStore& store, StoreOutput& output, ForwarderOptions options = {},
                   QObject* parent = nullptr);

    void start();
    // Ends the forwarding: at once when it waits, after the output's answer
    // when a batch is out (the output's own time-out bounds it). Await it
    // before deleting the forwarder.
    QCoro::Task<> stop();
    bool running() const { return started_ && !ended_; }

    std::uint64_t delivered() const { return delivered_; } // records the output took
    std::uint64_t refusals() const { return refusals_; }   // batches it could not take

signals:
    // The output took records up to `seq`.
    void took(std::uint64_t seq);
    // The output could not take a batch (or the store could not give one);
    // the next offer follows after `pause`.
    void pausing(std::chrono::milliseconds pause, QString reason);

private:
    enum class Wake { appended, pause_over, stop };
    QCoro::Task<> run();
    QCoro::Task<> wait();

    PollStore& store_;
    StoreOutput& output_;
    QString name_;
    ForwarderOptions options_;
    QTimer pause_;
    Pending<Wake> wake_;
    Pending<bool> ended_signal_;
    bool started_ = false;
    bool stopping_ = false;
    bool ended_ = false;
    std::uint64_t delivered_ = 0;
    std::uint64_t refusals_ = 0;
};

} // namespace dpm::agent
