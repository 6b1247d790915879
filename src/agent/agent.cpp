#include "agent/agent.h"

#include "app/line_endpoint.h"
#include "platform/pending.h"

namespace dpm::agent {

namespace {
constexpr std::size_t kTrafficKept = 64;
} // namespace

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
        mqtt_ = std::make_unique<MqttOutput>(config_.mqtt, config_.name);
        if (auto up = mqtt_->start(); !up) co_return failed(up.error());
        connect(mqtt_.get(), &MqttOutput::connection_changed, this, [this](bool up) {
            log_(up ? QStringLiteral("MQTT: connected to %1:%2")
                          .arg(config_.mqtt.host)
                          .arg(config_.mqtt.port)
                    : QStringLiteral("MQTT: connection lost, trying again"));
        });
    }

    for (std::size_t i = 0; i < config_.lines.size(); ++i) {
        auto l = std::make_unique<PolledLine>();
        l->config = config_.lines[i];
        // Only the statistics are read (for /metrics): no long ring of frames to keep.
        l->traffic = std::make_unique<link::TrafficLog>(kTrafficKept);
        l->line = std::make_unique<link::Line>(ports_, *l->traffic);
        l->line->set_settings(l->config.link_settings());
        for (const MeterConfig& m : l->config.meters) {
            l->meters.push_back(meters_.size());
            MeterState state;
            state.name = m.name;
            state.line = l->config.name();
            state.address = m.address;
            meters_.push_back(state);
        }
        lines_.push_back(std::move(l));
    }
    for (const auto& l : lines_) {
        if (!l->config.link.tcp()) continue;
        // A gateway that is not there yet is called again each round.
        const auto up = co_await app::connect_gateway(*l->line, l->config.link);
        if (!up) log_(l->config.name() + QStringLiteral(": ") + up.error());
    }
    if (mqtt_)
        for (const MeterState& m : meters_)
            if (!config_.identification) mqtt_->announce({m.name, {}, {}, {}, m.line, m.address});

    for (const auto& owned : lines_) {
        PolledLine* l = owned.get();
        std::vector<std::uint8_t> addresses;
        for (const MeterConfig& m : l->config.meters)
            addresses.push_back(m.address);
        auto made = bus::BusPoll::make_meters(addresses);
        if (!made) co_return failed(made.error());
        for (std::size_t k = 0; k < made->size(); ++k)
            (*made)[k].interval_ms = l->config.meters[k].interval_ms;
        bus::BusPollOptions o;
        o.interval_ms = l->config.interval_ms;
        o.rounds = 0;
        o.timeout_ms = l->config.timeout_ms;
        o.identify = config_.identification;
        auto* poll = new bus::BusPoll(jobs_, *prompt_, *l->line, clock_, std::move(*made), o);
        l->poll = poll;
        connect(poll, &bus::BusPoll::polled, this,
                [this, l](int meter, bool ok) { polled(*l, meter, ok); });
        connect(
            poll, &bus::BusPoll::identified, this,
            [this, l](int meter, const params::Identification& id) { identified(*l, meter, id); });
        connect(poll, &bus::BusPoll::meter_failed, this, [this, l](int meter, const QString& why) {
            log_(QStringLiteral("%1 地址 %2：%3")
                     .arg(l->config.name())
                     .arg(l->config.meters[static_cast<std::size_t>(meter)].address)
                     .arg(why));
        });
        connect(poll, &bus::BusPoll::meter_back, this, [this, l](int meter) {
            log_(QStringLiteral("%1 地址 %2：恢复应答")
                     .arg(l->config.name())
                     .arg(l->config.meters[static_cast<std::size_t>(meter)].address));
        });
        poll->start();
    }
    co_return {};
}

void Agent::identified(const PolledLine& l, int meter, const params::Identification& id) {
    MeterState& m = meters_[l.meters[static_cast<std::size_t>(meter)]];
    auto read = [](const QString& field) {
        return field == params::unanswered_id() ? QString() : field.trimmed();
    };
    m.model = read(id.model);
    m.software = read(id.software);
    m.hardware = read(id.hardware);
    if (mqtt_) mqtt_->announce({m.name, m.model, m.software, m.hardware, m.line, m.address});
}

void Agent::polled(const PolledLine& l, int meter, bool ok) {
    MeterState& m = meters_[l.meters[static_cast<std::size_t>(meter)]];
    m.up = ok;
    if (mqtt_) mqtt_->set_available(m.name, ok);
    if (!ok || !l.poll) return;
    ++polls_;
    ++m.polls;
    m.samples = samples(l.poll->meters()[static_cast<std::size_t>(meter)].blocks);
    if (mqtt_) mqtt_->publish_state(m.name, clock_(), m.samples);
}

QByteArray Agent::metrics() const {
    std::vector<LineState> lines;
    for (const auto& l : lines_)
        lines.push_back({l->config.name(), l->traffic->since_start()});
    return metrics_text(meters_, lines);
}

QCoro::Task<> Agent::stop() {
    std::vector<QCoro::Task<bool>> ends;
    for (const auto& l : lines_)
        if (l->poll) {
            ends.push_back(platform::ended(*l->poll));
            l->poll->stop();
        }
    for (QCoro::Task<bool>& end : ends)
        co_await std::move(end);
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
             .arg(mqtt_ ? mqtt_->states_sent() : 0));
}

} // namespace dpm::agent
