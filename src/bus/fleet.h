#pragma once
// The lines of a fleet polled together, each on its own by a bus poll: the
// fleet makes what each line needs (its Line and traffic log, or the ones the
// caller hands over), connects the gateways and runs the polls, and tells of
// every meter's poll, its identification, its going silent and its coming
// back, with the messages worded once in the front end's words. The agent
// and dpm-cli poll --address only wire its signals to their outputs.
// stop() ends every poll, the exchange on the wire first.

#include "app/endpoint.h"
#include "bus/bus_poll.h"
#include "link/line.h"
#include "link/link_settings.h"
#include "link/port_directory.h"
#include "link/traffic_log.h"
#include "platform/clock.h"
#include "platform/job.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace dpm::bus {

struct FleetMeter {
    link::DeviceAddress address;
    std::optional<int> interval_ms; // polled at most this often; none: every round
};

struct FleetLine {
    app::Endpoint endpoint; // the serial port or the gateway
    // Rate, gap, RS-485 and low latency; the endpoint's link is put in by the fleet.
    link::LinkSettings settings;
    std::optional<int> interval_ms; // from the start of a round to the next; none: back to back
    int timeout_ms = 1000;          // per read
    std::vector<FleetMeter> meters;
    // A line the caller owns (dpm-cli's first, its context's line); none: the fleet makes one.
    link::Line* line = nullptr;
};

// The fleet's messages as the front end words them (the agent's log keeps
// these English ones; dpm-cli gives its Chinese). `meter` names a meter:
// %1 the line's name and a blank (or nothing when lines are not named), %2
// its address; `silent` %1 the meter, %2 the reason; `back` %1 the meter;
// `unreached` (a gateway not there at the start) %1 the line, %2 the reason.
struct FleetWording {
    QString meter = QStringLiteral("%1address %2");
    QString silent = QStringLiteral("%1: %2");
    QString back = QStringLiteral("%1: answers again");
    QString unreached = QStringLiteral("%1: %2");
};

// What becomes of a line whose gateway is not there at the start.
enum class Unreached {
    LeftOut,    // not polled (a command that runs once)
    CalledAgain // polled: its meters fail at once and the gateway is called each round
};

struct FleetOptions {
    int rounds = 1;        // 0: until stopped
    bool identify = false; // each meter's identification read before the first round
    Grids grids = Grids::None;
    Unreached unreached = Unreached::LeftOut;
    bool name_lines = true; // the line's name before each meter in messages
    FleetWording wording;
};

// What the polls run in: the program's jobs and prompt, its port names and
// clock, and optionally one traffic log for every line's frames (dpm-cli's,
// for --trace); without it each line keeps a short log of its own, read for
// its statistics.
struct FleetContext {
    platform::Jobs& jobs;
    platform::Prompt& prompt;
    const link::PortDirectory& ports;
    platform::Clock clock;
    link::TrafficLog* traffic = nullptr;
};

class Fleet : public QObject {
    Q_OBJECT
public:
    // Frames kept in a line's own traffic log: only its statistics are read.
    static constexpr std::size_t kTrafficKept = 64;

    Fleet(FleetContext context, FleetOptions options, QObject* parent = nullptr);
    // Polls still running are aborted and keep what they talk through until
    // they are gone; await stop() first to let them end on the wire.
    ~Fleet() override;

    // A line made and its meters' grids (when kept), before the start; the
    // reason when the grids cannot be made.
    Result<void> add_line(FleetLine line);

    // Connects the lines' gateways in turn (a line not reached is told of),
    // then starts every line's poll.
    QCoro::Task<> start();
    // The two halves of start(), for a front end that writes something between them.
    QCoro::Task<> connect_gateways();
    void start_polls();
    // Every poll ended: its rounds done, or stopped.
    QCoro::Task<> ended();
    // Ends every poll at its next wait, without waiting for it.
    void abort();
    // abort(), and every poll ended.
    QCoro::Task<> stop();

    int line_count() const { return static_cast<int>(lines_.size()); }
    int meter_count(int line) const;
    const FleetLine& line(int line) const;
    QString line_name(int line) const;
    // Whether the line is polled (false: its gateway was not reached and it was left out).
    bool polled_line(int line) const;
    link::TrafficLog& traffic(int line) const;
    // The meter's grids (none unless kept); they outlive the poll.
    std::shared_ptr<measure::MeasureData> grids(int line, int meter) const;
    // "地址 5", "/dev/ttyUSB0 address 5": the meter in the front end's words.
    QString meter_name(int line, int meter) const;

signals:
    // After each meter tried: whether it read all four blocks, what it read
    // (its blocks and grids, valid during the call) and its history row (0 without grids).
    void polled(int line, int meter, bool ok, const dpm::bus::BusMeter& read, int row);
    void identified(int line, int meter, const dpm::params::Identification& id);
    // A meter that read before (or never) missed a poll, with the reason...
    void meter_silent(int line, int meter, const QString& reason);
    // ...and answers again.
    void meter_back(int line, int meter);
    // A line's gateway was not there at the start.
    void unreached(int line, const QString& reason);
    // Each of the above in the front end's words, written once here.
    void message(const QString& text);

private:
    struct PolledLine;

    FleetContext context_;
    FleetOptions options_;
    std::vector<std::unique_ptr<PolledLine>> lines_;
};

} // namespace dpm::bus
