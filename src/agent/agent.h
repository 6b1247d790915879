#pragma once
// The meter agent: the lines of its configuration polled as one fleet (each
// line on its own, each meter at its interval), each poll checked (energy
// counters never run backwards), kept in the store on disk and fed from there
// to the outputs that take polls (the MQTT broker, the database) until each
// has them; the last poll of each meter is kept for the Prometheus endpoint.
// No operator is there: what a job would ask or tell goes to the log.

#include "agent/agent_config.h"
#include "agent/counter_guard.h"
#include "agent/influx_output.h"
#include "agent/log.h"
#include "agent/meter_state.h"
#include "agent/metrics_server.h"
#include "agent/metrics_text.h"
#include "agent/mqtt_output.h"
#include "agent/poll_record.h"
#include "agent/poll_store.h"
#include "agent/store_forwarder.h"
#include "bus/fleet.h"
#include "link/port_directory.h"
#include "platform/clock.h"
#include "platform/job.h"

#include <QObject>

#include <memory>
#include <vector>

namespace dpm::agent {

class Agent : public QObject {
    Q_OBJECT
public:
    Agent(AgentConfig config, Log log, platform::Clock clock = platform::system_clock(),
          QObject* parent = nullptr);
    ~Agent() override;

    // The outputs up (a port that cannot be bound, a store folder that
    // cannot be had are reasons not to start; a broker, a database or a
    // gateway that is not there yet is tried again), then the lines polled.
    QCoro::Task<Result<void>> start();
    // Another configuration: what it needs that the running one has not (an
    // endpoint, a broker, a database) is made first, and on a failure the
    // agent goes on as it was. Then the lines are polled as it says; outputs
    // it leaves as they were are kept (no "offline" in between), and so are
    // the counts of the meters it keeps; a meter it drops has its retained
    // messages cleared.
    // A failure once the lines were let go (the store's folder cannot be
    // had) leaves none polled: polls_lines() tells which.
    QCoro::Task<Result<void>> reload(AgentConfig next);
    bool polls_lines() const { return fleet_ != nullptr; }
    // The polls end (the exchange on the wire first), the forwarding ends,
    // "offline" is published.
    QCoro::Task<> stop();

    QByteArray metrics() const;
    quint16 metrics_port() const { return metrics_ ? metrics_->port() : 0; }
    const MqttOutput* mqtt() const { return mqtt_.get(); }
    const PollStore* store() const { return store_.get(); }
    long long polls() const { return polls_; }

private:
    // Outputs made for a configuration, before they replace the running ones.
    struct Outputs {
        std::unique_ptr<MetricsServer> metrics;
        std::unique_ptr<MqttOutput> mqtt;
        std::unique_ptr<InfluxOutput> influx;
        bool metrics_made = false, mqtt_made = false, influx_made = false;
    };
    // Those of `next` that differ from `running` (all without it).
    Result<Outputs> make_outputs(const AgentConfig& next, const AgentConfig* running);
    Result<void> open_store();
    void start_forwarding();
    QCoro::Task<> stop_forwarding();
    // On a stop: the outputs given at most `limit_ms` to take what is kept.
    static constexpr int kDrainMs = 2000;
    QCoro::Task<> drain(int limit_ms);
    Result<void> make_fleet(std::vector<MeterState> before);
    QCoro::Task<> start_lines();
    QCoro::Task<> stop_lines();
    std::vector<StoreOutput*> outputs() const;

    MeterState& meter(int line, int meter);
    void polled(int line, int meter, bool ok, const bus::BusMeter& read);
    void identified(int line, int meter, const params::Identification& id);
    // The one place a poll goes to the outputs.
    void to_outputs(MeterState& meter, PollRecord record);

    class LogPrompt;
    AgentConfig config_;
    Log log_;
    platform::Clock clock_;
    std::unique_ptr<LogPrompt> prompt_;
    platform::Jobs jobs_;
    link::PortDirectory ports_;
    std::unique_ptr<bus::Fleet> fleet_;
    std::vector<MeterState> meters_;         // line by line, as the configuration has them
    std::vector<std::size_t> first_of_line_; // index of each line's first meter in meters_
    std::unique_ptr<CounterGuard> guard_;
    std::unique_ptr<MetricsServer> metrics_;
    std::unique_ptr<MqttOutput> mqtt_;
    std::unique_ptr<InfluxOutput> influx_;
    std::unique_ptr<PollStore> store_;
    std::vector<std::unique_ptr<StoreForwarder>> forwarders_;
    QString store_fault_; // the last append's failure, said once
    long long polls_ = 0;
};

} // namespace dpm::agent
