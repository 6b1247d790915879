#pragma once
// The agent's MQTT output (MQTT 5 through libmosquitto, whose connection a
// thread of its own keeps: see MqttLoop). Topics under the base topic:
//   <base>/agent/<agent>/availability  "online", or "offline" on a clean stop
//                                      and as the last will of a dead agent
//   <base>/<meter>/availability        "online" while the meter answers
//   <base>/<meter>/state               one JSON object a poll, with its own time
// all but the state retained. With a discovery prefix, each quantity of each
// meter is announced to Home Assistant as a sensor of the meter's device.
//
// States come from the store in batches (deliver): published at QoS 1, the
// batch taken once the broker acknowledged every state. Nothing is handed to
// the library while the connection is down, and no new batch while states
// of an earlier one are still unacknowledged (the library sends those again
// after a reconnect), so a broker that takes connections and never answers
// holds one batch at most. The retained messages go out paced, at most
// kRetainedWindow unacknowledged (see RetainedPicture). A message larger than
// the broker takes (its maximum packet size, known from its CONNACK) is left
// out and logged once; a state so large is dropped and counted.

#include "agent/agent_config.h"
#include "agent/log.h"
#include "agent/meter_state.h"
#include "agent/mqtt_connection_report.h"
#include "agent/quantities.h"
#include "agent/store_output.h"
#include "platform/pending.h"
#include "platform/result.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <unordered_map>

struct mosquitto;
struct mqtt5__property;

namespace dpm::agent {

class MqttLoop;
class RetainedPicture;

class MqttOutput : public QObject, public StoreOutput {
    Q_OBJECT
public:
    // Retained messages handed to the library and not acknowledged, at most.
    static constexpr int kRetainedWindow = 32;
    // States of batches being delivered at once, at most (the store delivers
    // one at a time; a larger batch goes out alone).
    static constexpr int kStatesInFlight = 1024;
    // A batch not acknowledged within this is offered again later.
    static constexpr int kAckTimeoutMs = 10000;

    MqttOutput(MqttConfig config, QString agent, Log log, QObject* parent = nullptr);
    ~MqttOutput() override;

    // Starts connecting; the reason when it cannot start at all (a password
    // file that cannot be read, a TLS file refused). A broker that is not
    // there yet is tried again and again.
    Result<void> start();
    // Publishes "offline" for the agent, waits (at most 2 s) for the broker
    // to take it and disconnects.
    QCoro::Task<> stop();

    QString output_name() const override { return QStringLiteral("mqtt"); }
    // True once the broker acknowledged every state of the batch (a state
    // larger than the broker takes counts as taken: dropped, counted, logged);
    // false at once when not connected or an earlier batch is still with the
    // library, false when the connection drops first, the broker refuses a
    // state or nothing acknowledges it within the ack time-out.
    QCoro::Task<bool> deliver(std::vector<PollRecord> batch) override;

    // The meter's sensors (announced while connected, paced).
    void announce(const MeterIdentity& meter);
    void set_available(const QString& meter, bool online);
    // A meter renamed or removed: its discovery configs and availability are
    // cleared on the broker (empty retained messages), so no device of it stays.
    void forget(const QString& meter);

    bool connected() const { return connected_; }
    // States the broker acknowledged (the agent's "N states published").
    long long states_acknowledged() const { return states_acknowledged_; }
    // States left out as larger than the broker takes.
    long long states_dropped() const { return states_dropped_; }
    // Messages handed to the library and not acknowledged yet, states and retained.
    int messages_in_flight() const;
    // Retained messages still to go out.
    int retained_due() const;
    // Connection attempts that failed and connections that ended, so far.
    int connections_ended() const { return connections_ended_; }
    void set_ack_timeout_ms(int ms) { ack_timeout_ms_ = ms; }

    QString agent_topic() const;
    QString meter_topic(const QString& meter, const char* leaf) const;

signals:
    void connection_changed(bool connected);

private:
    struct Delivery;
    void on_connack(int reason, long long max_packet);
    void on_ended(int rc, int error);
    void on_acknowledged(int mid, int reason);
    void on_held();
    // After "offline" was taken (or not in time): the connection let go, a waiting stop() told.
    void finish_stop();
    void pump();
    void finish(Delivery& d, bool ok);
    void fail_deliveries();
    bool fits(const QString& topic, const QByteArray& payload) const;
    void say(const std::optional<QString>& line);
    static void connect_callback(mosquitto*, void* self, int rc, int flags,
                                 const mqtt5__property* props);
    static void disconnect_callback(mosquitto*, void* self, int rc, const mqtt5__property*);
    static void publish_callback(mosquitto*, void* self, int mid, int reason,
                                 const mqtt5__property*);

    MqttConfig config_;
    QString agent_;
    Log log_;
    ConnectionReport report_;
    std::unique_ptr<RetainedPicture> picture_;
    mosquitto* client_ = nullptr;
    std::unique_ptr<MqttLoop> loop_;
    bool started_ = false;
    bool stopping_ = false;
    bool connected_ = false;
    bool refused_ = false;      // this attempt's CONNACK refused it: its end is no news
    int broker_reason_ = 0;     // the reason of the broker's DISCONNECT, for the end that follows
    bool held_ = false;         // the current connection lasted ConnectionReport::kHoldMs
    bool previous_held_ = true; // so did the one before (the first: discovery is due anyway)
    long long max_packet_ = 0;  // the broker's, 0: no limit given
    long long oversize_logged_for_ = -1; // the limit a too large state was logged for
    long long oversize_retained_logged_for_ = -1;
    bool refusal_logged_ = false;
    bool timeout_logged_ = false;
    QElapsedTimer since_connected_;
    QTimer hold_timer_;
    int ack_timeout_ms_ = kAckTimeoutMs;
    std::unordered_map<int, std::shared_ptr<Delivery>> state_mids_;
    int live_states_ = 0;  // of deliveries still waiting
    int stale_states_ = 0; // of deliveries that ended without them: still with the library
    long long states_acknowledged_ = 0;
    long long states_dropped_ = 0;
    int connections_ended_ = 0;
    int offline_mid_ = -1;
    QTimer offline_limit_;                   // how long a stop waits for "offline" to be taken
    std::shared_ptr<Pending<bool>> stopped_; // a stop() under way
};

} // namespace dpm::agent
