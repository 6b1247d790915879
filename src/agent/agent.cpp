/*
 * Polls the configured meters as one fleet and carries each good poll to the outputs. A poll
 * passes the counter guard, updates the meter's last values for the metrics page and is then
 * appended to the store, from which forwarders feed the outputs; without a store, or when the
 * append fails, it is delivered directly. Starting goes from outputs to store, forwarders, fleet
 * and lines, because each step uses the one before, and stopping begins with the lines. The fleet
 * reports by line and meter number, which meters_ and first_of_line_ translate, so these are
 * rebuilt together with it.
 */
#include "agent/agent.h"

#include "agent/store_folder.h"
#include "app/endpoint.h"
#include "platform/pending.h"

#include <QTimer>

#include <algorithm>

namespace dpm::agent {

// Questions a job might ask get the answer that lets the work go on without
// anyone (no retry after a failure); messages go to the log.
class Agent::LogPrompt : public platform::Prompt {
public:
    explicit LogPrompt(Log& log) : log_(log) {}
    QCoro::Task<> message(QString text, QString) override {
        log_(text);
        co_return;
    }
    QCoro::Task<bool> ok_cancel(QString text, QString) override {
        log_(text);
        co_return true;
    }
    QCoro::Task<bool> retry_cancel(QString text, QString) override {
        log_(text);
        co_return false;
    }
    QCoro::Task<std::optional<QString>> save_file(platform::SaveRequest) override {
        // No file is chosen, as nobody is there to name one.
        co_return std::nullopt;
    }

private:
    Log& log_;
};

// Members are initialised in the order they are declared, so the prompt and the guard are built
// from log_ and config_ after the parameters have been moved into them. The prompt keeps a
// reference to log_.
Agent::Agent(AgentConfig config, Log log, platform::Clock clock, QObject* parent)
    : QObject(parent), config_(std::move(config)), log_(std::move(log)), clock_(std::move(clock)),
      prompt_(std::make_unique<LogPrompt>(log_)),
      guard_(std::make_unique<CounterGuard>(config_.counter_confirm, log_)) {}

Agent::~Agent() {
    // Runs before any member is destroyed, while the prompt and the ports handed to the fleet
    // still exist.
    jobs_.abort_all();
}

Result<Agent::Outputs> Agent::make_outputs(const AgentConfig& next, const AgentConfig* running) {
    // Everything is built into this local first, so an early return destroys the new outputs and
    // leaves the running ones alone. The made flags tell "changed and now disabled" (flag set,
    // pointer null) from "unchanged" (flag not set), which the pointer alone could not.
    Outputs made;
    if (!running || next.prometheus != running->prometheus) {
        made.metrics_made = true;
        if (next.prometheus.enabled) {
            // The callback reads the agent's state at the time of each call, so a server kept over
            // a reload shows the new fleet.
            made.metrics = std::make_unique<MetricsServer>([this] { return metrics(); });
            if (auto up = made.metrics->listen(next.prometheus.host, next.prometheus.port); !up)
                return failed(up.error());
        }
    }
    // The agent's name is passed to the MQTT output, so a new name alone is enough to make another
    // one.
    if (!running || next.mqtt != running->mqtt || next.name != running->name) {
        made.mqtt_made = true;
        if (next.mqtt.enabled) {
            made.mqtt = std::make_unique<MqttOutput>(next.mqtt, next.name, log_);
            if (auto up = made.mqtt->start(); !up) return failed(up.error());
        }
    }
    if (!running || next.influx != running->influx) {
        made.influx_made = true;
        if (next.influx.enabled) {
            made.influx = std::make_unique<InfluxOutput>(next.influx, log_);
            if (auto up = made.influx->start(); !up) return failed(up.error());
        }
    }
    return made;
}

std::vector<StoreOutput*> Agent::outputs() const {
    std::vector<StoreOutput*> out;
    if (mqtt_) out.push_back(mqtt_.get());
    if (influx_) out.push_back(influx_.get());
    return out;
}

Result<void> Agent::open_store() {
    const std::vector<StoreOutput*> fed = outputs();
    // With no output to feed, nothing would ever take the polls out of the store, so none is
    // opened. This counts as success, and store_ stays null.
    if (!config_.store.enabled || fed.empty()) return {};
    PollStoreOptions o;
    o.folder = config_.store.folder.isEmpty() ? default_store_folder() : config_.store.folder;
    o.cap_bytes = config_.store.cap_bytes;
    o.commit_window = std::chrono::milliseconds(config_.store.commit_window_ms);
    for (StoreOutput* out : fed)
        o.outputs.push_back(out->output_name());
    auto opened = PollStore::open(o);
    if (!opened) return failed(QStringLiteral("store: ") + opened.error());
    store_ = std::move(*opened);
    connect(store_.get(), &PollStore::sync_failed, this, [this](const QString& why) {
        log_(QStringLiteral("store: polls not made durable: ") + why);
    });
    QString opened_text = QStringLiteral("store: %1, %2 polls waiting for an output")
                              .arg(store_->folder())
                              .arg(store_->backlog());
    if (store_->torn_bytes() > 0)
        opened_text += QStringLiteral("; %1 bytes of a poll cut short by a crash left out")
                           .arg(store_->torn_bytes());
    if (store_->lost_to_corruption() > 0)
        opened_text += QStringLiteral("; %1 polls lost to a spoilt record on the disk")
                           .arg(store_->lost_to_corruption());
    log_(opened_text);
    return {};
}

void Agent::start_forwarding() {
    if (!store_) return;
    for (StoreOutput* out : outputs()) {
        ForwarderOptions o;
        if (out == influx_.get()) o.batch = static_cast<std::size_t>(influx_->batch_size());
        // Each forwarder is given the store and its output by reference, so both must outlive it;
        // reload and stop therefore end the forwarding before they let go of either.
        forwarders_.push_back(std::make_unique<StoreForwarder>(*store_, *out, o));
        forwarders_.back()->start();
    }
}

QCoro::Task<> Agent::stop_forwarding() {
    for (const auto& f : forwarders_)
        co_await f->stop();
    // Destroyed only after every one of them has finished stopping.
    forwarders_.clear();
}

QCoro::Task<Result<void>> Agent::start() {
    // The outputs come before the store, because open_store asks them for the names it is opened
    // with.
    auto made = make_outputs(config_, nullptr);
    if (!made) co_return failed(made.error());
    metrics_ = std::move(made->metrics);
    mqtt_ = std::move(made->mqtt);
    influx_ = std::move(made->influx);
    if (metrics_)
        log_(QStringLiteral("Prometheus: http://%1/metrics")
                 .arg(app::host_port_text(config_.prometheus.host, metrics_->port())));
    if (auto opened = open_store(); !opened) co_return failed(opened.error());
    start_forwarding();
    if (auto fleet = make_fleet({}); !fleet) co_return failed(fleet.error());
    co_await start_lines();
    co_return {};
}

QCoro::Task<Result<void>> Agent::reload(AgentConfig next) {
    // Done while the old lines still poll: a port that cannot be bound returns here with nothing
    // changed.
    auto made = make_outputs(next, &config_);
    if (!made) co_return failed(made.error());
    co_await stop_lines();
    co_await stop_forwarding();
    // Closed once its forwarders are gone, and before open_store below, which may open the same
    // folder again.
    store_.reset();
    if (made->mqtt_made) {
        if (mqtt_) co_await mqtt_->stop();
        mqtt_ = std::move(made->mqtt);
    }
    if (made->influx_made) influx_ = std::move(made->influx);
    if (made->metrics_made) metrics_ = std::move(made->metrics);
    // An unchanged setting keeps the guard, and with it the resets it has counted for each meter.
    if (next.counter_confirm != config_.counter_confirm)
        guard_ = std::make_unique<CounterGuard>(next.counter_confirm, log_);
    config_ = std::move(next);
    std::vector<MeterState> before = std::move(meters_);
    // A moved-from vector has no guaranteed content, so it is emptied before make_fleet appends to
    // it.
    meters_.clear();
    first_of_line_.clear();
    // From here on a failure leaves no lines polled: the service goes back
    // to the configuration before.
    if (auto opened = open_store(); !opened) co_return failed(opened.error());
    start_forwarding();
    if (auto fleet = make_fleet(std::move(before)); !fleet) {
        // make_fleet sets fleet_ before it adds the lines, so a failure there would leave
        // polls_lines() true without this.
        fleet_.reset();
        co_return failed(fleet.error());
    }
    co_await start_lines();
    co_return {};
}

Result<void> Agent::make_fleet(std::vector<MeterState> before) {
    bus::FleetOptions options;
    options.rounds = 0;
    options.identify = config_.identification;
    // A gateway that is not there yet is called again each round.
    options.unreached = bus::Unreached::CalledAgain;
    // The fleet's own words are English, as the rest of the log (the reasons are the link's).
    fleet_ =
        std::make_unique<bus::Fleet>(bus::FleetContext{jobs_, *prompt_, ports_, clock_}, options);
    for (const LineConfig& l : config_.lines) {
        bus::FleetLine line;
        line.endpoint = l.link;
        line.settings = l.link_settings();
        line.interval_ms = l.interval_ms;
        line.timeout_ms = l.timeout_ms;
        // Lines of 2 and 3 meters start at 0 and 2, so the last meter of the second line is found
        // at 2 + 2 = 4.
        first_of_line_.push_back(meters_.size());
        for (const MeterConfig& m : l.meters) {
            line.meters.push_back({m.address, m.interval_ms});
            MeterState state;
            // A meter the configuration before had keeps its counts and last poll.
            const auto kept = std::find_if(before.begin(), before.end(), [&m](const MeterState& b) {
                // The name alone identifies a meter, so one moved to another line or address keeps
                // its counts.
                return b.identity.name == m.name;
            });
            if (kept != before.end()) {
                state = std::move(*kept);
                // What is left in `before` after all lines are the meters that the new
                // configuration no longer has.
                before.erase(kept);
            }
            // Written after the old state was moved in, so the new line and address replace the
            // old ones, while model and versions stay until the meter is identified again.
            state.identity.name = m.name;
            state.identity.line = l.name();
            state.identity.address = m.address;
            meters_.push_back(std::move(state));
        }
        if (auto added = fleet_->add_line(std::move(line)); !added) return failed(added.error());
    }
    // Renamed or removed: no device of that name is left behind at the broker.
    if (mqtt_)
        for (const MeterState& gone : before)
            mqtt_->forget(gone.identity.name);
    connect(fleet_.get(), &bus::Fleet::message, this, [this](const QString& text) { log_(text); });
    connect(fleet_.get(), &bus::Fleet::polled, this,
            [this](int line, int meter, bool ok, const bus::BusMeter& read) {
                polled(line, meter, ok, read);
            });
    connect(fleet_.get(), &bus::Fleet::identified, this, &Agent::identified);
    return {};
}

QCoro::Task<> Agent::start_lines() {
    co_await fleet_->connect_gateways();
    // With identification on, the announcement waits for identified(), which has the model and
    // versions to put in it.
    if (mqtt_ && !config_.identification)
        for (const MeterState& m : meters_)
            mqtt_->announce(m.identity);
    fleet_->start_polls();
}

QCoro::Task<> Agent::stop_lines() {
    if (fleet_) co_await fleet_->stop();
    // A poll deletes itself from the event loop after its end: gone before the agent is.
    if (jobs_.running() > 0) {
        // Shared with the slot, so the object exists for as long as either the slot or this
        // coroutine may touch it.
        auto gone = std::make_shared<Pending<bool>>();
        const auto c =
            connect(&jobs_, &platform::Jobs::all_done, this, [gone] { gone->set(true); });
        co_await *gone;
        disconnect(c);
    }
    fleet_.reset();
}

MeterState& Agent::meter(int line, int meter) {
    return meters_[first_of_line_[static_cast<std::size_t>(line)] +
                   static_cast<std::size_t>(meter)];
}

void Agent::identified(int line, int meter, const params::Identification& id) {
    MeterState& m = this->meter(line, meter);
    // An unanswered field becomes an empty text, so the link layer's placeholder does not reach
    // the outputs.
    auto read = [](const QString& field) {
        return field == params::unanswered_id() ? QString() : field.trimmed();
    };
    m.identity.model = read(id.model);
    m.identity.software = read(id.software);
    m.identity.hardware = read(id.hardware);
    if (mqtt_) mqtt_->announce(m.identity);
}

void Agent::polled(int line, int meter, bool ok, const bus::BusMeter& read) {
    MeterState& m = this->meter(line, meter);
    m.up = ok;
    if (mqtt_) mqtt_->set_available(m.identity.name, ok);
    // A failed poll only marks the meter as down; its samples and counts stay as they were.
    if (!ok) return;
    ++polls_;
    ++m.polls;
    PollRecord record{0, clock_().toMSecsSinceEpoch(), m.identity.name, samples(read.blocks)};
    // The guard works on the record itself, so it has to run before the reset count is read and
    // before the samples go anywhere.
    guard_->pass(record);
    m.counter_resets = guard_->resets(m.identity.name);
    to_outputs(m, std::move(record));
}

void Agent::to_outputs(MeterState& m, PollRecord record) {
    // A counter the guard held back keeps its last good value on /metrics.
    std::vector<Sample> shown = record.samples;
    // Only counters are carried over: one missing from this poll keeps its last value on the
    // metrics page, while any other missing quantity disappears from it. The record for the store
    // and the outputs is not added to.
    for (const Sample& before : m.samples)
        if (before.quantity->counter &&
            std::none_of(shown.begin(), shown.end(), [&before](const Sample& s) {
                return s.quantity == before.quantity && s.block == before.block;
            }))
            shown.push_back(before);
    m.samples = std::move(shown);
    if (store_) {
        // Kept on the disk first; the forwarders hand it on once it is durable.
        const auto kept = store_->append(record.time_ms, record.meter, record.samples);
        if (kept) {
            // Cleared by a success, so the same failure is logged again if it comes back; a run of
            // polls failing for one reason gives a single line.
            store_fault_.clear();
            return;
        }
        if (kept.error() != store_fault_)
            log_(QStringLiteral("store: a poll could not be kept (%1); it goes to the outputs "
                                "without being kept")
                     .arg(kept.error()));
        store_fault_ = kept.error();
    }
    // No store: handed on as it is, lost while an output cannot take it.
    for (StoreOutput* out : outputs())
        QCoro::connect(out->deliver({record}), this, [](bool) {});
}

QByteArray Agent::metrics() const {
    std::vector<LineState> lines;
    // Between two fleets, or after a failed reload, there are no lines to report, but the page is
    // still made.
    for (int l = 0; fleet_ && l < fleet_->line_count(); ++l)
        lines.push_back({fleet_->line_name(l), fleet_->traffic(l).since_start()});
    std::optional<StoreState> store;
    if (store_)
        store = StoreState{store_->dropped(), store_->lost_to_corruption(), store_->size_bytes(),
                           store_->backlog()};
    return metrics_text(meters_, lines, store);
}

QCoro::Task<> Agent::drain(int limit_ms) {
    if (!store_ || forwarders_.empty()) co_return;
    // The forwarders hand on only what is durable, so polls still waiting for their commit would
    // otherwise not be sent in the time given. If the flush fails there is nothing to wait for.
    if (auto flushed = store_->flush(); !flushed) co_return;
    auto done = std::make_shared<Pending<bool>>();
    auto check = [this, done] {
        if (store_->backlog() == 0) done->set(true);
    };
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, [done] { done->set(false); });
    std::vector<QMetaObject::Connection> heard;
    for (const auto& f : forwarders_)
        heard.push_back(connect(f.get(), &StoreForwarder::took, this, check));
    limit.start(limit_ms);
    // The backlog may already be empty, in which case no forwarder would report anything and the
    // wait would run to its limit.
    check();
    co_await *done;
    // The slots belong to the agent, not to this coroutine, so they would go on being called after
    // it.
    for (const auto& c : heard)
        disconnect(c);
}

QCoro::Task<> Agent::stop() {
    // Lines first, so no new poll arrives during the drain; the broker connection goes last,
    // because the drain still needs it.
    co_await stop_lines();
    // What the outputs can take at once goes now; the rest waits on the disk.
    co_await drain(kDrainMs);
    co_await stop_forwarding();
    if (mqtt_) co_await mqtt_->stop();
    if (store_) {
        // Needed even after the drain, which returns early when there are no forwarders.
        if (auto flushed = store_->flush(); !flushed)
            log_(QStringLiteral("store: ") + flushed.error());
        log_(QStringLiteral("store: %1 polls kept for the next start").arg(store_->backlog()));
    }
    log_(QStringLiteral("%1 polls read, %2 states published")
             .arg(polls_)
             .arg(mqtt_ ? mqtt_->states_acknowledged() : 0));
}

} // namespace dpm::agent
