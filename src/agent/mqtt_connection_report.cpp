/*
 * Turns each event of the broker connection into a log line, or into nothing when the line would
 * add no news. Every event picks a key and a text and passes them to once, which holds back a
 * repeat of the last key. A second filter, dropping_, silences connected and lost after a run of
 * short connections has been explained, until held, refused or failed clears it. The state has no
 * lock, so calls must not overlap.
 */
#include "agent/mqtt_connection_report.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <cstring>
#include <netdb.h>

namespace dpm::agent {

namespace {
// The code is printed in hexadecimal with two digits, as the MQTT standard lists it: 135 gives
// 0x87.
QString reason_text(int reason) {
    return QStringLiteral("%1 (code 0x%2)")
        .arg(QString::fromUtf8(mosquitto_reason_string(reason)))
        .arg(reason, 2, 16, QLatin1Char('0'));
}

// strerror answers in the locale's encoding and may reuse its buffer, so the text is converted and
// copied at once.
QString system_error(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

ConnectionReport::ConnectionReport(QString host, int port, QString client_id, int keepalive_s)
    : host_(std::move(host)), port_(port), client_id_(std::move(client_id)),
      keepalive_s_(keepalive_s) {}

QString ConnectionReport::where() const {
    return host_ + QLatin1Char(':') + QString::number(port_);
}

QString ConnectionReport::two_agents() const {
    return QStringLiteral("two agents with the same name \"%1\" (the MQTT client id) are the "
                          "likely cause: give each agent its own [agent] name")
        .arg(client_id_);
}

// Compares the key and not the text, and remembers just the last one: the outcomes A, A, B, A give
// three lines. A detail that should make an outcome news again therefore has to be part of its
// key.
std::optional<QString> ConnectionReport::once(const QString& key, QString line) {
    if (key == last_key_) return std::nullopt;
    last_key_ = key;
    return line;
}

std::optional<QString> ConnectionReport::connected() {
    // Returns before once, so last_key_ stays as it was and the silent reconnects of a dropping
    // run leave no trace.
    if (dropping_) return std::nullopt;
    return once(QStringLiteral("connected"), QStringLiteral("MQTT: connected to ") + where());
}

std::optional<QString> ConnectionReport::refused(int reason) {
    // A refusal is a different outcome from a short connection, so the run ends here and a later
    // one is counted, and explained, from the start.
    short_in_a_row_ = 0;
    dropping_ = false;
    QString hint;
    if (reason == MQTT_RC_BAD_USERNAME_OR_PASSWORD || reason == MQTT_RC_NOT_AUTHORIZED ||
        reason == MQTT_RC_BAD_AUTHENTICATION_METHOD)
        hint = QStringLiteral("; check username and password_file");
    else if (reason == MQTT_RC_CLIENTID_NOT_VALID)
        hint = QStringLiteral("; the client id is the agent's name \"%1\"").arg(client_id_);
    else if (reason == MQTT_RC_BANNED)
        hint = QStringLiteral("; the broker has banned this client");
    // The reason is part of the key: a broker that changes from one refusal to another is logged
    // again.
    return once(QStringLiteral("refused %1").arg(reason),
                QStringLiteral("MQTT: the broker at %1 refuses the agent: %2%3, trying again")
                    .arg(where(), reason_text(reason), hint));
}

std::optional<QString> ConnectionReport::failed(int rc, int error) {
    short_in_a_row_ = 0;
    dropping_ = false;
    // Both codes are in the key, so a host that first refuses the connection and then becomes
    // unreachable gives two lines.
    const QString key = QStringLiteral("failed %1 %2").arg(rc).arg(error);
    switch (rc) {
    case MOSQ_ERR_EAI:
        // For this code the error is the resolver's, which strerror would translate into an
        // unrelated text.
        return once(key, QStringLiteral("MQTT: cannot find the broker's host %1: %2, trying again")
                             .arg(host_, QString::fromLocal8Bit(gai_strerror(error))));
    case MOSQ_ERR_KEEPALIVE:
        return once(key, QStringLiteral("MQTT: %1 takes the connection but does not answer as an "
                                        "MQTT broker (nothing within %2 s), trying again")
                             .arg(where())
                             .arg(keepalive_s_));
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return once(key, QStringLiteral("MQTT: TLS with %1 failed (the broker's certificate, the "
                                        "client certificate or the port), trying again")
                             .arg(where()));
    case MOSQ_ERR_CONN_LOST:
        return once(key,
                    QStringLiteral("MQTT: %1 closed the connection before accepting it, trying "
                                   "again")
                        .arg(where()));
    case MOSQ_ERR_ERRNO:
        // The usual case of a broker that is not running gets a hint of its own; other errno
        // values get the system's text.
        if (error == ECONNREFUSED)
            return once(key, QStringLiteral("MQTT: nothing accepts connections at %1 (is the "
                                            "broker running?), trying again")
                                 .arg(where()));
        return once(key, QStringLiteral("MQTT: cannot connect to %1: %2, trying again")
                             .arg(where(), system_error(error)));
    default:
        return once(key, QStringLiteral("MQTT: cannot connect to %1: %2, trying again")
                             .arg(where(), QString::fromUtf8(mosquitto_strerror(rc))));
    }
}

std::optional<QString> ConnectionReport::lost(int rc, int error, int broker_reason,
                                              long long lasted_ms) {
    // This reason names the cause by itself, so one such end is enough and its duration does not
    // matter.
    if (broker_reason == MQTT_RC_SESSION_TAKEN_OVER) {
        short_in_a_row_ = 0;
        if (dropping_) return std::nullopt;
        dropping_ = true;
        return once(QStringLiteral("taken over"),
                    QStringLiteral("MQTT: the broker at %1 gave the agent's session to another "
                                   "client (session taken over): %2")
                        .arg(where(), two_agents()));
    }
    // Connections of 1200 ms and then 300 ms count 1 and 2, and the second is explained as
    // dropping; the first was logged as an ordinary loss. One of 5000 ms or more sets the count
    // back to 0.
    short_in_a_row_ = lasted_ms < kHoldMs ? short_in_a_row_ + 1 : 0;
    if (short_in_a_row_ >= 2 && !dropping_) {
        dropping_ = true;
        return once(QStringLiteral("dropping"),
                    QStringLiteral("MQTT: the broker at %1 keeps dropping the connection within "
                                   "seconds of accepting it: %2")
                        .arg(where(), two_agents()));
    }
    if (dropping_) return std::nullopt;
    QString why;
    // The broker's own reason comes first because it says more than the library's code for the
    // same end.
    if (broker_reason >= 0x80)
        why = QStringLiteral("the broker said: ") + reason_text(broker_reason);
    else if (rc == MOSQ_ERR_KEEPALIVE)
        why = QStringLiteral("no answer within the keepalive of %1 s").arg(keepalive_s_);
    else if (rc == MOSQ_ERR_ERRNO)
        why = system_error(error);
    else if (rc == MOSQ_ERR_CONN_LOST)
        why = QStringLiteral("closed by the broker");
    else
        why = QString::fromUtf8(mosquitto_strerror(rc));
    // The key leaves the cause out. The connected line logged in between makes the next loss news
    // again.
    return once(QStringLiteral("lost"), QStringLiteral("MQTT: connection lost to %1 (%2), trying "
                                                       "again")
                                            .arg(where(), why));
}

std::optional<QString> ConnectionReport::held() {
    short_in_a_row_ = 0;
    // Outside a dropping run the connection was already logged when it came up, so there is
    // nothing to add.
    if (!dropping_) return std::nullopt;
    dropping_ = false;
    // Uses the key of connected, since this line stands in for the one held back during the run.
    return once(
        QStringLiteral("connected"),
        QStringLiteral("MQTT: connected to %1, and the connection holds again").arg(where()));
}

} // namespace dpm::agent
