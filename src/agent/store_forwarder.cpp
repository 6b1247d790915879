/*
 * One coroutine, run(), owns the cycle of asking the store, delivering and acknowledging. The
 * timer, the store's signal and stop() only set wake_ to get it moving. The position moves on
 * after the output has taken the batch, so when acknowledge() fails, records already taken are
 * offered again after the pause.
 */
#include "agent/store_forwarder.h"

#include <algorithm>

namespace dpm::agent {

StoreForwarder::StoreForwarder(PollStore& store, StoreOutput& output, ForwarderOptions options,
                               QObject* parent)
    : QObject(parent), store_(store), output_(output), name_(output.output_name()),
      options_(options) {
    pause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, [this] { wake_.set(Wake::pause_over); });
    connect(&store_, &PollStore::appended, this, [this] { wake_.set(Wake::appended); });
}

void StoreForwarder::start() {
    // A second loop would deliver the same records twice.
    if (started_) return;
    started_ = true;
    run();
}

QCoro::Task<> StoreForwarder::stop() {
    if (!started_ || ended_) co_return;
    stopping_ = true;
    pause_.stop();
    wake_.set(Wake::stop);
    co_await ended_signal_;
}

QCoro::Task<> StoreForwarder::wait() {
    // A wake that came while the batch was out is stale: the store was asked since.
    wake_.reset();
    // The reset may have thrown away the wake of stop(), so the flag is asked too; otherwise
    // stop() could wait for ever.
    if (stopping_) co_return;
    co_await wake_;
}

QCoro::Task<> StoreForwarder::run() {
    std::chrono::milliseconds pause = options_.first_pause;
    while (!stopping_) {
        Result<std::vector<PollRecord>> batch = store_.pending(name_, options_.batch);
        QString reason;
        if (batch && batch->empty()) {
            co_await wait();
            continue;
        }
        if (batch) {
            // Read now, as the batch is moved into deliver() below.
            const std::uint64_t last = batch->back().seq;
            const std::size_t count = batch->size();
            const bool taken = co_await output_.deliver(std::move(*batch));
            if (taken) {
                const Result<void> moved = store_.acknowledge(name_, last);
                if (moved) {
                    delivered_ += count;
                    pause = options_.first_pause;
                    emit took(last);
                    continue;
                }
                reason = moved.error();
            } else {
                reason = QStringLiteral("%1 did not take %2 polls").arg(name_).arg(count);
            }
        } else {
            reason = batch.error();
        }
        ++refusals_;
        emit pausing(pause, reason);
        pause_.start(pause);
        // Records appended meanwhile wake the loop; the pause goes on all the same.
        for (;;) {
            if (stopping_ || !pause_.isActive()) break;
            co_await wait();
        }
        // With the defaults the pauses run 1, 2, 4, 8, 16, 32 s, then 60 s rather than 64.
        pause = std::min(pause * 2, options_.longest_pause);
    }
    ended_ = true;
    ended_signal_.set(true);
}

} // namespace dpm::agent
