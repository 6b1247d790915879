/*
 * Builds the MQTT topics and JSON payloads from their arguments alone and keeps no state. A poll's
 * state and the discovery configs fit together through Sample::key(): state_payload writes each
 * value under that key, and the template in sensor_config_payload reads it back. The configs also
 * name the topics that the states and availability texts are published on, so a change to one side
 * needs the same change on the other.
 */
#include "agent/mqtt_messages.h"

#include "agent/mqtt_output.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace dpm::agent {

QString MqttTopics::agent_availability() const {
    return base + QStringLiteral("/agent/") + agent + QStringLiteral("/availability");
}

QString MqttTopics::meter(const QString& meter, const char* leaf) const {
    return base + QLatin1Char('/') + meter + QLatin1Char('/') + QLatin1String(leaf);
}

namespace {
// The remainder picks the quantity and the quotient the block: with 13 quantities, sensor 16 is
// quantity 3 of block 1, and 51 the last quantity of block 3. The sensor must be within 0 to 51.
// The value 0 is a filler, as callers use the quantity, block and key.
Sample sensor_probe(int sensor) {
    const int count = static_cast<int>(kQuantities.size());
    return {&kQuantities[static_cast<std::size_t>(sensor % count)], sensor / count, 0};
}

// Shared by the config topic and the device identifier, so the two stay equal.
QString node(const QString& meter) {
    return QStringLiteral("dpm_") + meter;
}
} // namespace

QString MqttTopics::sensor_config(const QString& meter, int sensor) const {
    return discovery_prefix + QStringLiteral("/sensor/") + node(meter) + QLatin1Char('/') +
           sensor_probe(sensor).key() + QStringLiteral("/config");
}

QByteArray state_payload(const PollRecord& record) {
    QJsonObject state{
        {QStringLiteral("time"),
         QDateTime::fromMSecsSinceEpoch(record.time_ms, Qt::UTC).toString(Qt::ISODateWithMs)}};
    // A quantity the poll did not bring has no member at all. Should a key occur twice, the later
    // sample replaces the earlier.
    for (const Sample& s : record.samples)
        state.insert(s.key(), s.value);
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

QByteArray sensor_config_payload(const MqttTopics& topics, const MeterIdentity& meter, int sensor) {
    const QString id = node(meter.name);
    QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{id}},
                       {QStringLiteral("name"), meter.name},
                       {QStringLiteral("manufacturer"), QStringLiteral("DPM")}};
    if (!meter.model.isEmpty()) device.insert(QStringLiteral("model"), meter.model);
    if (!meter.software.isEmpty()) device.insert(QStringLiteral("sw_version"), meter.software);
    if (!meter.hardware.isEmpty()) device.insert(QStringLiteral("hw_version"), meter.hardware);
    // With the mode "all" a sensor is available while both topics say so. The agent's last will
    // thus covers every meter without a message for each.
    const QJsonArray availability{
        QJsonObject{{QStringLiteral("topic"), topics.agent_availability()}},
        QJsonObject{{QStringLiteral("topic"), topics.meter(meter.name, "availability")}}};
    const Sample probe = sensor_probe(sensor);
    const Quantity& q = *probe.quantity;
    const QString key = probe.key();
    const QString phase =
        probe.block == 3 ? QStringLiteral("total") : QString(QChar(u'A' + probe.block));
    // The state class total_increasing lets Home Assistant take a falling counter as a meter
    // reset, not as negative consumption.
    QJsonObject config{
        {QStringLiteral("name"), QString::fromUtf8(q.caption) + QLatin1Char(' ') + phase},
        {QStringLiteral("unique_id"), id + QLatin1Char('_') + key},
        {QStringLiteral("object_id"), meter.name + QLatin1Char('_') + key},
        {QStringLiteral("state_topic"), topics.meter(meter.name, "state")},
        {QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(key)},
        {QStringLiteral("state_class"),
         q.counter ? QStringLiteral("total_increasing") : QStringLiteral("measurement")},
        {QStringLiteral("availability"), availability},
        {QStringLiteral("availability_mode"), QStringLiteral("all")},
        {QStringLiteral("device"), device}};
    // The first character is tested, so a quantity without a unit or device class needs an empty
    // string there; a null pointer would be read through.
    if (*q.unit) config.insert(QStringLiteral("unit_of_measurement"), QString::fromUtf8(q.unit));
    if (*q.device_class)
        config.insert(QStringLiteral("device_class"), QString::fromLatin1(q.device_class));
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

long long publish_packet_size(long long topic_bytes, long long payload_bytes) {
    // Topic length, topic, packet id, an empty property list, payload.
    const long long remaining = 2 + topic_bytes + 2 + 1 + payload_bytes;
    // The length field holds 7 bits per byte. A topic of 20 bytes and a payload of 100 leave 125,
    // which fits one byte, 127 in all; a payload of 103 makes it 128, which takes two, 131 in all.
    long long length_bytes = 1;
    for (long long rest = remaining / 128; rest > 0; rest /= 128)
        ++length_bytes;
    return 1 + length_bytes + remaining;
}

} // namespace dpm::agent
