#pragma once
// The meter agent: every line of its configuration polled on its own by a
// bus poll (each meter at its interval), each poll published to the MQTT
// broker and kept for the Prometheus endpoint. No operator is there: what a
// job would ask or tell goes to the log.

#include "agent/agent_config.h"
#include "agent/metrics_server.h"
#include "agent/metrics_text.h"
#include "agent/mqtt_output.h"
#include "bus/bus_poll.h"
#include "link/line.h"
#include "link/port_directory.h"
#include "link/traffic_log.h"
#include "platform/clock.h"
#include "platform/job.h"

#include <QObject>
#include <QPointer>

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
    struct PolledLine {
        LineConfig config;
        std::unique_ptr<link::TrafficLog> traffic;
        std::unique_ptr<link::Line> line;
        QPointer<bus::BusPoll> poll;
        std::vector<std::size_t> meters; // indices into meters_
    };
    void polled(const PolledLine& l, int meter, bool ok);
    void identified(const PolledLine& l, int meter, const params::Identification& id);

    class LogPrompt;
    AgentConfig config_;
    Log log_;
    platform::Clock clock_;
    std::unique_ptr<LogPrompt> prompt_;
    platform::Jobs jobs_;
    link::PortDirectory ports_;
    std::vector<std::unique_ptr<PolledLine>> lines_;
    std::vector<MeterState> meters_;
    std::unique_ptr<MqttOutput> mqtt_;
    std::unique_ptr<MetricsServer> metrics_;
    long long polls_ = 0;
};

} // namespace dpm::agent
