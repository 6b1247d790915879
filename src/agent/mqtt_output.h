#pragma once
// The agent's MQTT output through libmosquitto, whose own thread keeps the
// connection (and makes it again after the broker restarts, 1 s to 30 s
// apart). Topics under the base topic:
//   <base>/agent/<agent>/availability  "online", or "offline" on a clean stop
//                                      and as the last will of a dead agent
//   <base>/<meter>/availability        "online" while the meter answers
//   <base>/<meter>/state               one JSON object a poll
// all but the state retained. With a discovery prefix, each quantity of each
// meter is announced to Home Assistant as a sensor of the meter's device
// (retained, again after every connection). What it publishes it keeps, so
// a new connection carries the same retained picture.

#include "agent/agent_config.h"
#include "agent/meter_state.h"
#include "agent/quantities.h"
#include "platform/pending.h"

#include <QDateTime>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

struct mosquitto;

namespace dpm::agent {

class MqttOutput : public QObject {
    Q_OBJECT
public:
    MqttOutput(MqttConfig config, QString agent, QObject* parent = nullptr);
    ~MqttOutput() override;

    // Starts connecting; the reason when it cannot start at all (a password
    // file that cannot be read, a TLS file refused). A broker that is not
    // there yet is tried again and again.
    Result<void> start();
    // Publishes "offline" for the agent, waits (at most 2 s) for the broker
    // to take it and disconnects.
    QCoro::Task<> stop();

    // The meter's sensors (announced now, and after every connection).
    void announce(const MeterIdentity& meter);
    void publish_state(const QString& meter, const QDateTime& time,
                       const std::vector<Sample>& samples);
    void set_available(const QString& meter, bool online);

    bool connected() const { return connected_; }
    // States handed to the library.
    long long states_sent() const { return states_sent_; }

    QString agent_topic() const;
    QString meter_topic(const QString& meter, const char* leaf) const;

signals:
    void connection_changed(bool connected);

private:
    void on_connected(int rc);
    void on_disconnected(int rc);
    void publish(const QString& topic, const QByteArray& payload, bool retain, int* mid = nullptr);
    void publish_discovery(const MeterIdentity& meter);
    static void connect_callback(mosquitto*, void* self, int rc);
    static void disconnect_callback(mosquitto*, void* self, int rc);
    static void publish_callback(mosquitto*, void* self, int mid);

    MqttConfig config_;
    QString agent_;
    mosquitto* client_ = nullptr;
    bool started_ = false;
    bool connected_ = false;
    std::map<QString, MeterIdentity> meters_;
    std::map<QString, bool> available_;
    long long states_sent_ = 0;
    int offline_mid_ = -1;
    std::shared_ptr<Pending<bool>> offline_taken_;
};

} // namespace dpm::agent
