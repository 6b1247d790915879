#pragma once
// The meter agent: the lines of its configuration polled as one fleet (each
// line on its own, each meter at its interval), each poll made into a poll
// record that goes to the outputs: published to the MQTT broker and kept
// for the Prometheus endpoint. No operator is there: what a job would ask or
// tell goes to the log.

#include "agent/agent_config.h"
#include "agent/meter_state.h"
#include "agent/metrics_server.h"
#include "agent/metrics_text.h"
#include "agent/mqtt_output.h"
#include "agent/poll_record.h"
#include "bus/fleet.h"
#include "link/port_directory.h"
#include "platform/clock.h"
#include "platform/job.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace dpm::agent {

using Log = std::function<void(const QString&)>;

class Agent : public QObject {
    Q_OBJECT
public:
    Agent(AgentConfig config, Log log, platform::Clock clock = platform::system_clock(),
          QObject* parent = nullptr);
    ~Agent() override;

    // The outputs up (a port that cannot be bound is a reason not to start;
    // a broker or a gateway that is not there yet is tried again), then the lines polled.
    QCoro::Task<Result<void>> start();
    // The polls end (the exchange on the wire first), "offline" is published.
    QCoro::Task<> stop();

    QByteArray metrics() const;
    quint16 metrics_port() const { return metrics_ ? metrics_->port() : 0; }
    const MqttOutput* mqtt() const { return mqtt_.get(); }
    long long polls() const { return polls_; }

private:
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
    std::unique_ptr<MqttOutput> mqtt_;
    std::unique_ptr<MetricsServer> metrics_;
    long long polls_ = 0;
};

} // namespace dpm::agent
