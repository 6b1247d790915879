#include "agent/agent.h"

#include "platform/pending.h"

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
        co_return std::nullopt;
    }

private:
    Log& log_;
};

Agent::Agent(AgentConfig config, Log log, platform::Clock clock, QObject* parent)
    : QObject(parent), config_(std::move(config)), log_(std::move(log)), clock_(std::move(clock)),
      prompt_(std::make_unique<LogPrompt>(log_)) {}

Agent::~Agent() {
    jobs_.abort_all();
}

QCoro::Task<Result<void>> Agent::start() {
    if (config_.prometheus.enabled) {
        metrics_ = std::make_unique<MetricsServer>([this] { return metrics(); });
        if (auto up = metrics_->listen(config_.prometheus.host, config_.prometheus.port); !up)
            co_return failed(up.error());
        log_(QStringLiteral("Prometheus: http://%1:%2/metrics")
                 .arg(config_.prometheus.host)
                 .arg(metrics_->port()));
    }
    if (config_.mqtt.enabled) {
        mqtt_ = std::make_unique<MqttOutput>(config_.mqtt, config_.name, log_);
        if (auto up = mqtt_->start(); !up) co_return failed(up.error());
    }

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
        first_of_line_.push_back(meters_.size());
        for (const MeterConfig& m : l.meters) {
            line.meters.push_back({m.address, m.interval_ms});
            MeterState state;
            state.identity.name = m.name;
            state.identity.line = l.name();
            state.identity.address = m.address;
            meters_.push_back(std::move(state));
        }
        if (auto added = fleet_->add_line(std::move(line)); !added) co_return failed(added.error());
    }
    connect(fleet_.get(), &bus::Fleet::message, this, [this](const QString& text) { log_(text); });
    connect(fleet_.get(), &bus::Fleet::polled, this,
            [this](int line, int meter, bool ok, const bus::BusMeter& read) {
                polled(line, meter, ok, read);
            });
    connect(fleet_.get(), &bus::Fleet::identified, this, &Agent::identified);
    co_await fleet_->connect_gateways();
    if (mqtt_ && !config_.identification)
        for (const MeterState& m : meters_)
            mqtt_->announce(m.identity);
    fleet_->start_polls();
    co_return {};
}

MeterState& Agent::meter(int line, int meter) {
    return meters_[first_of_line_[static_cast<std::size_t>(line)] +
                   static_cast<std::size_t>(meter)];
}

void Agent::identified(int line, int meter, const params::Identification& id) {
    MeterState& m = this->meter(line, meter);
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
    if (!ok) return;
    ++polls_;
    ++m.polls;
    to_outputs(m, {0, clock_().toMSecsSinceEpoch(), m.identity.name, samples(read.blocks)});
}

void Agent::to_outputs(MeterState& m, PollRecord record) {
    m.samples = record.samples;
    if (mqtt_) QCoro::connect(mqtt_->deliver({std::move(record)}), this, [](bool) {});
}

QByteArray Agent::metrics() const {
    std::vector<LineState> lines;
    for (int l = 0; fleet_ && l < fleet_->line_count(); ++l)
        lines.push_back({fleet_->line_name(l), fleet_->traffic(l).since_start()});
    return metrics_text(meters_, lines);
}

QCoro::Task<> Agent::stop() {
    if (fleet_) co_await fleet_->stop();
    // A poll deletes itself from the event loop after its end: gone before the agent is.
    if (jobs_.running() > 0) {
        auto gone = std::make_shared<Pending<bool>>();
        const auto c =
            connect(&jobs_, &platform::Jobs::all_done, this, [gone] { gone->set(true); });
        co_await *gone;
        disconnect(c);
    }
    if (mqtt_) co_await mqtt_->stop();
    log_(QStringLiteral("%1 polls read, %2 states published")
             .arg(polls_)
             .arg(mqtt_ ? mqtt_->states_acknowledged() : 0));
}

} // namespace dpm::agent
