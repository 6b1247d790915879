/*
 * Polls several lines side by side, one BusPoll for each, and passes the polls' signals on with
 * the line's index, some with a worded message. add_line prepares a line and its meters; start()
 * tries the gateways one after another, then launches the polls, which take the meters over. After
 * that a poll is reached through a QPointer that turns null when the poll deletes itself, while
 * the line's spec and grids stay here for lookups. A line's index is its place in the order of
 * add_line.
 */
#include "bus/fleet.h"

#include "app/line_endpoint.h"

namespace dpm::bus {

struct Fleet::PolledLine {
    FleetLine spec;
    std::unique_ptr<link::TrafficLog> own_traffic;
    // Declared after own_traffic and so destroyed before it: the line is built on that log.
    std::unique_ptr<link::Line> own_line;
    // Either the caller's line or own_line's; this pointer owns nothing.
    link::Line* line = nullptr;
    std::vector<BusMeter> meters; // handed to the poll at its start
    // Shared with the meters, so grids() still answers once these have moved into the poll, and
    // after it ended.
    std::vector<std::shared_ptr<measure::MeasureData>> grids;
    QPointer<BusPoll> poll; // gone once the poll ended
    bool left_out = false;
    bool started = false;
};

Fleet::Fleet(FleetContext context, FleetOptions options, QObject* parent)
    : QObject(parent), context_(std::move(context)), options_(std::move(options)) {}

Fleet::~Fleet() {
    for (const auto& l : lines_) {
        // No poll means it ended or never began, and the line is simply destroyed with its
        // PolledLine.
        if (!l->poll) continue;
        l->poll->abort();
        // The poll winds down after the fleet is gone: its line and traffic log go with it.
        if (l->own_line) l->own_line.release()->setParent(l->poll);
        if (l->own_traffic) l->own_traffic.release()->setParent(l->poll);
    }
}

Result<void> Fleet::add_line(FleetLine spec) {
    auto l = std::make_unique<PolledLine>();
    std::vector<link::DeviceAddress> addresses;
    addresses.reserve(spec.meters.size());
    for (const FleetMeter& m : spec.meters)
        addresses.push_back(m.address);
    // Made before lines_ is touched: a failure leaves the fleet as it was.
    auto made = BusPoll::make_meters(addresses, options_.grids);
    if (!made) return failed(made.error());
    // make_meters keeps the order of the addresses, so index k is the same meter in both lists.
    for (std::size_t k = 0; k < made->size(); ++k) {
        (*made)[k].interval_ms = spec.meters[k].interval_ms;
        l->grids.push_back((*made)[k].data);
    }
    l->meters = std::move(*made);
    l->line = spec.line;
    if (!l->line) {
        link::TrafficLog* traffic = context_.traffic;
        if (!traffic) {
            l->own_traffic = std::make_unique<link::TrafficLog>(kTrafficKept);
            traffic = l->own_traffic.get();
        }
        l->own_line = std::make_unique<link::Line>(context_.ports, *traffic);
        l->line = l->own_line.get();
    }
    l->line->set_settings(app::with_endpoint(spec.settings, spec.endpoint));
    // Moved only now, as the intervals and settings above are still read from `spec`.
    l->spec = std::move(spec);
    lines_.push_back(std::move(l));
    return {};
}

QCoro::Task<> Fleet::start() {
    co_await connect_gateways();
    start_polls();
}

QCoro::Task<> Fleet::connect_gateways() {
    // Gateways are tried in turn, so each silent one can delay all polls by connect_gateway's
    // default 3000 ms: three of them, about nine seconds.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        PolledLine& l = *lines_[i];
        // Lines already being polled are passed over, so start() can be called again after more
        // lines are added.
        if (!l.spec.endpoint.tcp() || l.started) continue;
        const auto up = co_await app::connect_gateway(*l.line, l.spec.endpoint);
        if (up) continue;
        // Called again at the start of each round, when the line is polled all the same.
        l.left_out = options_.unreached == Unreached::LeftOut;
        const int line = static_cast<int>(i);
        emit unreached(line, up.error());
        emit message(options_.wording.unreached.arg(line_name(line), up.error()));
    }
}

void Fleet::start_polls() {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        PolledLine& l = *lines_[i];
        if (l.left_out || l.started) continue;
        l.started = true;
        BusPollOptions o;
        o.interval_ms = l.spec.interval_ms;
        o.rounds = options_.rounds;
        o.timeout_ms = l.spec.timeout_ms;
        o.identify = options_.identify;
        // Not owned here: the poll deletes itself when it ends. The move leaves l.meters empty,
        // which is why meter counts and names come from the spec.
        auto* poll = new BusPoll(context_.jobs, context_.prompt, *l.line, context_.clock,
                                 std::move(l.meters), o);
        l.poll = poll;
        const int line = static_cast<int>(i);
        // Connected with the fleet as context: nothing of it is called once it is gone.
        connect(poll, &BusPoll::polled, this, [this, line, poll](int meter, bool ok, int row) {
            // `poll` is the sender and so alive here. The meter is passed as a reference into its
            // vector; a receiver that keeps it longer must copy it.
            emit polled(line, meter, ok, poll->meters()[static_cast<std::size_t>(meter)], row);
        });
        connect(poll, &BusPoll::identified, this,
                [this, line](int meter, const params::Identification& id) {
                    emit identified(line, meter, id);
                });
        connect(poll, &BusPoll::meter_failed, this, [this, line](int meter, const QString& reason) {
            emit meter_silent(line, meter, reason);
            emit message(options_.wording.silent.arg(meter_name(line, meter), reason));
        });
        connect(poll, &BusPoll::meter_back, this, [this, line](int meter) {
            emit meter_back(line, meter);
            emit message(options_.wording.back.arg(meter_name(line, meter)));
        });
        // Started after the connections are made, so that no signal can be missed.
        poll->start();
    }
}

QCoro::Task<> Fleet::ended() {
    // Each end is taken before any is awaited: a poll deletes itself when it
    // ends, perhaps while another line's poll is still awaited.
    std::vector<QCoro::Task<bool>> ends;
    for (const auto& l : lines_)
        if (l->poll) ends.push_back(platform::ended(*l->poll));
    for (QCoro::Task<bool>& end : ends)
        co_await std::move(end);
}

// Only asks the polls to stop; they end later, which stop() waits for through ended().
void Fleet::abort() {
    for (const auto& l : lines_)
        if (l->poll) l->poll->stop();
}

QCoro::Task<> Fleet::stop() {
    abort();
    co_await ended();
}

int Fleet::meter_count(int line) const {
    // at() throws std::out_of_range for an unknown line; a negative index becomes a huge one in
    // the cast and throws too.
    return static_cast<int>(lines_.at(static_cast<std::size_t>(line))->spec.meters.size());
}

const FleetLine& Fleet::line(int line) const {
    return lines_.at(static_cast<std::size_t>(line))->spec;
}

QString Fleet::line_name(int line) const {
    return this->line(line).endpoint.name();
}

bool Fleet::polled_line(int line) const {
    // Also true before start(), as a line is left out only once its gateway failed to come up.
    return !lines_.at(static_cast<std::size_t>(line))->left_out;
}

link::TrafficLog& Fleet::traffic(int line) const {
    return lines_.at(static_cast<std::size_t>(line))->line->traffic();
}

std::shared_ptr<measure::MeasureData> Fleet::grids(int line, int meter) const {
    // Null when the fleet's options keep no grids.
    return lines_.at(static_cast<std::size_t>(line))->grids.at(static_cast<std::size_t>(meter));
}

QString Fleet::meter_name(int line, int meter) const {
    const FleetMeter& m = this->line(line).meters.at(static_cast<std::size_t>(meter));
    const QString prefix = options_.name_lines ? line_name(line) + QLatin1Char(' ') : QString();
    // The two-argument arg() fills both places in one pass, so a "%2" within a device path is left
    // as it is.
    return options_.wording.meter.arg(prefix, QString::number(m.address.value()));
}

} // namespace dpm::bus
