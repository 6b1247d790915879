#pragma once
// The messages the MQTT output publishes, as topics and payloads: a poll's
// state, the availability texts and the Home Assistant discovery configs of a
// meter's 52 sensors (its 13 quantities in each of the four blocks). Payloads
// are made when they are about to go out, so a large fleet's discovery is not
// kept in memory as text.

#include "agent/poll_record.h"

#include <QByteArray>
#include <QString>

namespace dpm::agent {

struct MeterIdentity;

// Sensors a meter announces: every quantity of the blocks A, B, C and total.
inline constexpr int kSensors = 52;

struct MqttTopics {
    QString base;             // "dpm"
    QString discovery_prefix; // "homeassistant", empty for no discovery
    QString agent;            // the agent's name

    QString agent_availability() const; // <base>/agent/<agent>/availability
    QString meter(const QString& meter, const char* leaf) const; // <base>/<meter>/<leaf>
    // <prefix>/sensor/dpm_<meter>/<key>/config of sensor 0..51.
    QString sensor_config(const QString& meter, int sensor) const;
};

// {"time":"2026-12-16T23:13:04.362Z","voltage_a":231.2622,...}: the poll's own
// time in UTC with milliseconds and each sample under its key. QJsonDocument
// writes numbers in the shortest form that reads back, in the C locale's form
// whatever the locale.
QByteArray state_payload(const PollRecord& record);

// Home Assistant's config of one sensor of the meter's device.
QByteArray sensor_config_payload(const MqttTopics& topics, const MeterIdentity& meter, int sensor);

// Bytes of the MQTT 5 PUBLISH packet (QoS 1, no properties) that carries a
// payload on a topic: what a broker's maximum packet size is held against.
long long publish_packet_size(long long topic_bytes, long long payload_bytes);

} // namespace dpm::agent
