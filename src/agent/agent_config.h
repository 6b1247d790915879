#pragma once
// The agent's configuration file (TOML): its lines with their meters, what
// is read, and the outputs (an MQTT broker, the Prometheus endpoint).
// Everything is checked when it is read; a fault names the file, the line
// and the key, and the agent does not start with it.

#include "app/endpoint.h"
#include "link/link_settings.h"
#include "link/port_directory.h"
#include "platform/result.h"

#include <QString>

#include <optional>
#include <vector>

namespace dpm::agent {

struct MeterConfig {
    link::DeviceAddress address;
    QString name;                   // in topics, labels and entity ids: [A-Za-z0-9_-]
    std::optional<int> interval_ms; // polled at most this often; none: every round
};

struct LineConfig {
    // `device`, a serial device's path, or `tcp`, a gateway's HOST:PORT with
    // its `protocol`: "rtu-over-tcp" (the default) or "modbus-tcp".
    app::Endpoint link;
    int baud = 9600;
    // Serial lines: `rs485 = true` or `rs485 = [BEFORE_MS, AFTER_MS]`, and
    // `low_latency = true`.
    std::optional<link::Rs485Mode> rs485;
    bool low_latency = false;
    int interval_ms = 10000; // from the start of a round to the next
    int timeout_ms = 1000;   // per read
    int gap_ms = 0;          // silence added before each request
    std::vector<MeterConfig> meters;
    QString name() const { return link.name(); } // "/dev/ttyUSB0" or "host:port"
    // What the line's engine goes by; a serial device is listed in `ports`.
    link::LinkSettings link_settings() const;
};

struct MqttConfig {
    bool enabled = false; // a [mqtt] table was given
    QString host = QStringLiteral("127.0.0.1");
    int port = 1883;
    QString base_topic = QStringLiteral("dpm");
    QString discovery_prefix = QStringLiteral("homeassistant"); // empty: no discovery
    QString username;
    QString password_file; // the password is read from it, never given in the file itself
    static constexpr qint64 kPasswordFileBytes = 4096; // a larger one is refused
    QString tls_ca_file;                               // given: TLS
    QString tls_cert_file, tls_key_file;
    int keepalive_s = 30;
    bool operator==(const MqttConfig&) const = default;
};

struct PrometheusConfig {
    bool enabled = true;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 9464;
    bool operator==(const PrometheusConfig&) const = default;
};

// A time-series database the polls are written to with their own times
// (the line protocol over HTTP): InfluxDB 1.x or VictoriaMetrics by
// `database` (POST URL/write?db=...), InfluxDB 2.x by `bucket` and `org`
// (POST URL/api/v2/write?bucket=...&org=...).
struct InfluxConfig {
    bool enabled = false; // an [influx] table was given
    QString url;          // http or https base: "http://127.0.0.1:8428"
    QString database;     // or:
    QString bucket, org;
    // Its one line is read at start. "user:password" goes as HTTP basic
    // authentication, which every InfluxDB 1.x and VictoriaMetrics'
    // -httpAuth.* take (1.6 does not take "Token user:password", 1.8 takes
    // both); anything else, a token, as "Authorization: Token ..." (InfluxDB 2).
    QString token_file;
    QString measurement = QStringLiteral("dpm");
    int timeout_ms = 10000; // per request, then it is aborted
    int batch = 500;        // polls per request at most
    bool operator==(const InfluxConfig&) const = default;
};

// Between polling and the outputs (MQTT, the database): the polls kept on
// disk until each output took them.
struct StoreConfig {
    bool enabled = true;
    QString folder;               // empty: $STATE_DIRECTORY, else the user's state folder
    qint64 cap_bytes = 256 << 20; // the oldest polls go beyond it
    // How long appends wait to share one fdatasync. 0: each event-loop pass
    // syncs its own (a power cut loses at most the poll being written); a
    // gateway on a flash card may prefer 100, a tenth of the writes.
    int commit_window_ms = 0;
    bool operator==(const StoreConfig&) const = default;
};

struct AgentConfig {
    QString name = QStringLiteral("dpm-agent"); // the agent's own availability topic and client id
    bool identification = true;                 // read each meter's identification first
    // Polls in a row that must read an energy counter lower before it is
    // taken as the meter's reset ([agent] counter_confirm).
    int counter_confirm = 3;
    std::vector<LineConfig> lines;
    MqttConfig mqtt;
    PrometheusConfig prometheus;
    InfluxConfig influx;
    StoreConfig store;
};

// The file read and checked; the reason as "FILE:LINE: KEY: what is wrong".
Result<AgentConfig> read_config(const QString& path);
// The same for text in hand, `source` naming it in the reason.
Result<AgentConfig> parse_config(const QByteArray& text, const QString& source);

} // namespace dpm::agent
