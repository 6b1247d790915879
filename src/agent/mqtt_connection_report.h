#pragma once
// What the log says about the connection to the broker: that it is up, that
// the broker refuses the agent, cannot be found or reached, or dropped the
// connection. Each of these once: the same outcome again (the next attempt
// refused for the same reason) is not logged again until something else
// happened. A broker that keeps dropping the connection soon after accepting
// it (MQTT 5 reason 0x8E "session taken over", or two connections in a row
// that end within seconds) most likely sees two agents with one name, the
// client id: that is said once, and connections coming and going are not
// logged again until one holds.

#include <QString>

#include <optional>

namespace dpm::agent {

class ConnectionReport {
public:
    ConnectionReport(QString host, int port, QString client_id, int keepalive_s);

    // A connection shorter than this ended "soon".
    static constexpr int kHoldMs = 5000;

    // The broker accepted the connection (CONNACK 0).
    std::optional<QString> connected();
    // It answered the connection with an MQTT 5 reason code (0x80 and above).
    std::optional<QString> refused(int reason);
    // An attempt ended before the broker accepted it: libmosquitto's code and errno
    // (for MOSQ_ERR_EAI the resolver's code).
    std::optional<QString> failed(int rc, int error);
    // An accepted connection ended after `lasted_ms`: the library's code and
    // errno, and the reason of the broker's DISCONNECT (0 when it sent none).
    std::optional<QString> lost(int rc, int error, int broker_reason, long long lasted_ms);
    // The connection stayed up kHoldMs: a run of dropped connections is over.
    std::optional<QString> held();

private:
    std::optional<QString> once(const QString& key, QString line);
    QString where() const;
    QString two_agents() const;

    QString host_;
    int port_;
    QString client_id_;
    int keepalive_s_;
    QString last_key_;
    int short_in_a_row_ = 0;
    bool dropping_ = false; // said why the connection keeps dropping; quiet until one holds
};

} // namespace dpm::agent
