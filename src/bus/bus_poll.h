#pragma once
// The regular poll of several meters on one line, as a job: each round polls
// the meters in turn through one engine that talks to each meter by its
// address, keeping each meter's four blocks as plain values and, for a front
// end that shows or journals rows, in grids of its own. A read gets one attempt, so a meter
// that does not answer costs one time-out in a round it is tried; after a
// miss it is tried again in the next round, then after skipping 1, 2, 4 and
// at most kMaxSkippedRounds rounds, so it never stalls the others. It is
// told when it fails and when it answers again. A meter's page is checked
// before its first poll and again after a miss. Over TCP, a connection the
// gateway dropped is made again at the start of a round. A meter with an
// interval of its own is left out of the rounds that come before it is due.

#include "link/engine.h"
#include "measure/measure_data.h"
#include "params/parameter_tool.h"
#include "platform/clock.h"
#include "platform/job.h"
#include "platform/pending.h"

#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace dpm::bus {

// The longest a meter that stays silent is left out between two tries, in rounds.
constexpr int kMaxSkippedRounds = 8;

struct BusPollOptions {
    std::optional<int> interval_ms; // from the start of a round to the next; none: back to back
    int rounds = 1;                 // 0: until stopped
    int timeout_ms = 1000;          // per read or write
    bool identify = false;          // each meter's identification read before the first round
};

struct BusMeter {
    link::DeviceAddress address;
    // Polled at most this often (a round may come sooner); none: every round.
    std::optional<int> interval_ms;
    // The four blocks of its last poll as read (a block not read keeps its last values).
    std::array<link::Values, 4> blocks;
    // The meter's grids, holding its last poll only (history row 2; the trend
    // keeps one point); none where nothing shows rows (the agent), which
    // spares the grids' memory and the formatting of every value.
    std::shared_ptr<measure::MeasureData> data;
    QElapsedTimer last_try;
    bool page_checked = false;
    int misses = 0; // in a row
    int skip = 0;   // rounds left out before the next try
};

// Whether a bus poll's meters keep grids of their rows.
enum class Grids { None, Kept };

// Rounds a meter is left out after `misses` polls missed in a row: 0, 1, 2, 4, 8, 8, ...
int rounds_skipped(int misses);

class BusPoll : public platform::Job {
    Q_OBJECT
public:
    // The meters (with their grids when kept), or the reason the grids cannot be made.
    static Result<std::vector<BusMeter>>
    make_meters(const std::vector<link::DeviceAddress>& addresses, Grids grids);

    BusPoll(platform::Jobs& jobs, platform::Prompt& prompt, link::Line& line, platform::Clock clock,
            std::vector<BusMeter> meters, BusPollOptions options);

    void stop() { abort(); }
    const std::vector<BusMeter>& meters() const { return meters_; }
    link::Line& line() const { return line_; }
    int rounds_done() const { return rounds_done_; }

signals:
    // After each meter tried: which one (index into meters()), whether it read
    // all four blocks, and its history row (0 without grids).
    void polled(int meter, bool ok, int row);
    // A meter that read before (or never) missed a poll, with the reason.
    void meter_failed(int meter, const QString& reason);
    void meter_back(int meter);
    // Before the first round (when asked): what the meter gave of its identification.
    void identified(int meter, const dpm::params::Identification& id);
    void round_done(int round);

protected:
    QCoro::Task<bool> run() override;
    void stop_waiting() override;

private:
    QCoro::Task<> poll(int index);
    QCoro::Task<> wait_for_next_round(const QElapsedTimer& round);
    bool due(const BusMeter& m) const;

    link::Line& line_;
    link::Engine engine_;
    platform::Clock clock_;
    std::vector<BusMeter> meters_;
    BusPollOptions options_;
    QTimer next_round_;
    Pending<bool> tick_;
    int rounds_done_ = 0;
};

} // namespace dpm::bus
