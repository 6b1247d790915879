#include "bus/bus_poll.h"

#include "app/link_wording.h"
#include "measure/poll_steps.h"

#include <algorithm>

namespace dpm::bus {

namespace {
link::EngineOptions bus_engine(int timeout_ms) {
    link::EngineOptions o;
    o.timeout_ms = timeout_ms;
    o.read_attempts = 1; // a second attempt would cost a silent meter a second time-out
    return o;
}
} // namespace

int rounds_skipped(int misses) {
    if (misses <= 1) return 0;
    return std::min(1 << (misses - 2), kMaxSkippedRounds);
}

Result<std::vector<BusMeter>>
BusPoll::make_meters(const std::vector<link::DeviceAddress>& addresses, Grids grids) {
    std::vector<BusMeter> meters;
    meters.reserve(addresses.size());
    for (const link::DeviceAddress a : addresses) {
        BusMeter m;
        m.address = a;
        if (grids == Grids::Kept) {
            auto data = measure::MeasureData::create(1);
            if (!data) return failed(data.error());
            m.data = *data;
        }
        meters.push_back(std::move(m));
    }
    return meters;
}

BusPoll::BusPoll(platform::Jobs& jobs, platform::Prompt& prompt, link::Line& line,
                 platform::Clock clock, std::vector<BusMeter> meters, BusPollOptions options)
    : Job(jobs, prompt), line_(line), engine_(line, bus_engine(options.timeout_ms), this),
      clock_(std::move(clock)), meters_(std::move(meters)), options_(std::move(options)) {
    next_round_.setSingleShot(true);
    connect(&next_round_, &QTimer::timeout, this, [this] { tick_.set(true); });
}

QCoro::Task<bool> BusPoll::run() {
    for (int i = 0; options_.identify && i < static_cast<int>(meters_.size()) && !aborted(); ++i) {
        engine_.set_address(meters_[static_cast<std::size_t>(i)].address);
        const params::Identification id = co_await params::read_identification(engine_);
        if (!aborted()) emit identified(i, id);
    }
    while (!aborted()) {
        QElapsedTimer round;
        round.start();
        // A gateway that dropped the connection (restarted, say) is called
        // again once a round; meanwhile its meters fail at once, without a time-out.
        const bool dropped = engine_.over_tcp() && !line_.tcp().is_connected();
        if (dropped) co_await engine_.reconnected(options_.timeout_ms);
        for (int i = 0; i < static_cast<int>(meters_.size()) && !aborted(); ++i) {
            BusMeter& m = meters_[static_cast<std::size_t>(i)];
            if (m.skip > 0) {
                --m.skip;
                continue;
            }
            if (!due(m)) continue;
            co_await poll(i);
        }
        if (aborted()) break;
        emit round_done(++rounds_done_);
        if (options_.rounds > 0 && rounds_done_ >= options_.rounds) break;
        co_await wait_for_next_round(round);
    }
    engine_.close_held_port();
    co_return !aborted();
}

QCoro::Task<> BusPoll::poll(int index) {
    BusMeter& m = meters_[static_cast<std::size_t>(index)];
    m.last_try.start();
    engine_.set_address(m.address);
    QString failure;
    if (!m.page_checked) {
        const measure::PageCheck c = co_await measure::check_page(engine_);
        m.page_checked = c.passed;
        if (!c.passed) failure = c.fault ? app::describe(*c.fault) : c.text;
    }
    const measure::BlockRead keep = [&m](int sheet, const link::Values& values) {
        m.blocks[static_cast<std::size_t>(sheet - 1)] = values;
    };
    if (failure.isEmpty() && m.data) {
        m.data->hist_row = 1; // the grids hold the last poll only: a bus poll may run for months
        const auto read = co_await measure::read_blocks(engine_, *m.data, clock_, keep);
        if (!read) failure = app::describe(read.error());
    } else if (failure.isEmpty()) {
        const auto read = co_await measure::read_values(engine_, keep);
        if (!read) failure = app::describe(read.error());
    }
    if (aborted()) co_return; // stopped: neither a read nor a miss
    const int row = m.data ? m.data->hist_row : 0;
    if (failure.isEmpty()) {
        if (std::exchange(m.misses, 0) > 0) emit meter_back(index);
        emit polled(index, true, row);
        co_return;
    }
    m.page_checked = false; // it may have been switched off and on, or paged away
    if (m.misses++ == 0) emit meter_failed(index, failure);
    m.skip = rounds_skipped(m.misses);
    emit polled(index, false, row);
}

bool BusPoll::due(const BusMeter& m) const {
    if (!m.interval_ms || !m.last_try.isValid()) return true;
    // Half a round early counts as due: rounds and the meter's interval drift apart.
    return m.last_try.elapsed() >= *m.interval_ms - options_.interval_ms.value_or(0) / 2;
}

QCoro::Task<> BusPoll::wait_for_next_round(const QElapsedTimer& round) {
    const qint64 left = options_.interval_ms ? *options_.interval_ms - round.elapsed() : 0;
    if (left <= 0 || aborted()) co_return; // a stop in a handler of round_done
    tick_.reset();
    next_round_.start(static_cast<int>(left));
    co_await tick_;
}

void BusPoll::stop_waiting() {
    next_round_.stop();
    engine_.abort();
    tick_.set(false);
}

} // namespace dpm::bus
