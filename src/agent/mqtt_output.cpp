#include "agent/mqtt_output.h"
#include "platform/regular_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <mosquitto.h>

#include <mutex>

namespace dpm::agent {

namespace {
const QByteArray kOnline = "online";
const QByteArray kOffline = "offline";
constexpr int kQos = 1; // the broker acknowledges: a state is not lost on a good connection

void init_library() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString library_error(int rc) {
    return QString::fromUtf8(mosquitto_strerror(rc));
}
} // namespace

MqttOutput::MqttOutput(MqttConfig config, QString agent, QObject* parent)
    : QObject(parent), config_(std::move(config)), agent_(std::move(agent)) {}

MqttOutput::~MqttOutput() {
    if (!client_) return;
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
}

QString MqttOutput::agent_topic() const {
    return config_.base_topic + QStringLiteral("/agent/") + agent_ +
           QStringLiteral("/availability");
}

QString MqttOutput::meter_topic(const QString& meter, const char* leaf) const {
    return config_.base_topic + QLatin1Char('/') + meter + QLatin1Char('/') + QLatin1String(leaf);
}

Result<void> MqttOutput::start() {
    init_library();
    client_ = mosquitto_new(agent_.toUtf8().constData(), true, this);
    if (!client_) return failed(QStringLiteral("MQTT: no client (out of memory)"));
    if (!config_.username.isEmpty() || !config_.password_file.isEmpty()) {
        QByteArray password;
        if (!config_.password_file.isEmpty()) {
            const auto read =
                platform::read_regular_file(config_.password_file, MqttConfig::kPasswordFileBytes);
            if (!read)
                return failed(QStringLiteral("MQTT: cannot read the password file ") +
                              config_.password_file + QStringLiteral(": ") + read.error());
            password = read->trimmed();
        }
        const QByteArray user = config_.username.toUtf8();
        const int rc =
            mosquitto_username_pw_set(client_, user.isEmpty() ? nullptr : user.constData(),
                                      password.isEmpty() ? nullptr : password.constData());
        if (rc != MOSQ_ERR_SUCCESS) return failed(QStringLiteral("MQTT: ") + library_error(rc));
    }
    if (!config_.tls_ca_file.isEmpty()) {
        const QByteArray ca = config_.tls_ca_file.toLocal8Bit();
        const QByteArray cert = config_.tls_cert_file.toLocal8Bit();
        const QByteArray key = config_.tls_key_file.toLocal8Bit();
        const int rc = mosquitto_tls_set(client_, ca.constData(), nullptr,
                                         cert.isEmpty() ? nullptr : cert.constData(),
                                         key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return failed(QStringLiteral("MQTT: TLS files refused: ") + library_error(rc));
    }
    const QByteArray will = agent_topic().toUtf8();
    mosquitto_will_set(client_, will.constData(), static_cast<int>(kOffline.size()),
                       kOffline.constData(), kQos, true);
    mosquitto_connect_callback_set(client_, &MqttOutput::connect_callback);
    mosquitto_disconnect_callback_set(client_, &MqttOutput::disconnect_callback);
    mosquitto_publish_callback_set(client_, &MqttOutput::publish_callback);
    mosquitto_reconnect_delay_set(client_, 1, 30, true);
    int rc = mosquitto_loop_start(client_);
    if (rc != MOSQ_ERR_SUCCESS) return failed(QStringLiteral("MQTT: ") + library_error(rc));
    // A broker that is not up yet is no reason to stop: the loop tries again.
    rc = mosquitto_connect_async(client_, config_.host.toUtf8().constData(), config_.port,
                                 config_.keepalive_s);
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO && rc != MOSQ_ERR_EAI)
        return failed(QStringLiteral("MQTT: ") + library_error(rc));
    started_ = true;
    return {};
}

QCoro::Task<> MqttOutput::stop() {
    if (!started_) co_return;
    started_ = false;
    if (connected_) {
        auto taken = std::make_shared<Pending<bool>>();
        offline_taken_ = taken;
        int mid = -1;
        publish(agent_topic(), kOffline, true, &mid);
        offline_mid_ = mid;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [taken] { taken->set(false); });
        limit.start(2000);
        co_await *taken;
    }
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    connected_ = false;
}

void MqttOutput::announce(const MeterIdentity& meter) {
    meters_[meter.name] = meter;
    if (connected_) publish_discovery(meter);
}

void MqttOutput::publish_state(const QString& meter, const QDateTime& time,
                               const std::vector<Sample>& samples) {
    QJsonObject state{{QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs)}};
    for (const Sample& s : samples)
        state.insert(s.key(), s.value);
    publish(meter_topic(meter, "state"), QJsonDocument(state).toJson(QJsonDocument::Compact),
            false);
    ++states_sent_;
}

void MqttOutput::set_available(const QString& meter, bool online) {
    const auto it = available_.find(meter);
    if (it != available_.end() && it->second == online) return;
    available_[meter] = online;
    publish(meter_topic(meter, "availability"), online ? kOnline : kOffline, true);
}

void MqttOutput::publish(const QString& topic, const QByteArray& payload, bool retain, int* mid) {
    if (!client_) return;
    const QByteArray t = topic.toUtf8();
    // While not connected the library queues the message for the connection to come.
    mosquitto_publish(client_, mid, t.constData(), static_cast<int>(payload.size()),
                      payload.constData(), kQos, retain);
}

void MqttOutput::publish_discovery(const MeterIdentity& meter) {
    if (config_.discovery_prefix.isEmpty()) return;
    const QString node = QStringLiteral("dpm_") + meter.name;
    QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{node}},
                       {QStringLiteral("name"), meter.name},
                       {QStringLiteral("manufacturer"), QStringLiteral("DPM")}};
    if (!meter.model.isEmpty()) device.insert(QStringLiteral("model"), meter.model);
    if (!meter.software.isEmpty()) device.insert(QStringLiteral("sw_version"), meter.software);
    if (!meter.hardware.isEmpty()) device.insert(QStringLiteral("hw_version"), meter.hardware);
    const QJsonArray availability{
        QJsonObject{{QStringLiteral("topic"), agent_topic()}},
        QJsonObject{{QStringLiteral("topic"), meter_topic(meter.name, "availability")}}};
    for (int b = 0; b < 4; ++b) {
        for (const Quantity& q : kQuantities) {
            const Sample probe{&q, b, 0};
            const QString key = probe.key();
            const QString phase = b == 3 ? QStringLiteral("total") : QString(QChar(u'A' + b));
            QJsonObject config{
                {QStringLiteral("name"), QString::fromUtf8(q.caption) + QLatin1Char(' ') + phase},
                {QStringLiteral("unique_id"), node + QLatin1Char('_') + key},
                {QStringLiteral("object_id"), meter.name + QLatin1Char('_') + key},
                {QStringLiteral("state_topic"), meter_topic(meter.name, "state")},
                {QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(key)},
                {QStringLiteral("state_class"),
                 q.counter ? QStringLiteral("total_increasing") : QStringLiteral("measurement")},
                {QStringLiteral("availability"), availability},
                {QStringLiteral("availability_mode"), QStringLiteral("all")},
                {QStringLiteral("device"), device}};
            if (*q.unit)
                config.insert(QStringLiteral("unit_of_measurement"), QString::fromUtf8(q.unit));
            if (*q.device_class)
                config.insert(QStringLiteral("device_class"), QString::fromLatin1(q.device_class));
            publish(config_.discovery_prefix + QStringLiteral("/sensor/") + node +
                        QLatin1Char('/') + key + QStringLiteral("/config"),
                    QJsonDocument(config).toJson(QJsonDocument::Compact), true);
        }
    }
}

void MqttOutput::on_connected(int rc) {
    if (rc != 0) return; // refused (bad credentials...): the library tries again
    connected_ = true;
    publish(agent_topic(), kOnline, true);
    for (const auto& [name, meter] : meters_)
        publish_discovery(meter);
    for (const auto& [meter, online] : available_)
        publish(meter_topic(meter, "availability"), online ? kOnline : kOffline, true);
    emit connection_changed(true);
}

void MqttOutput::on_disconnected(int) {
    if (!connected_) return;
    connected_ = false;
    emit connection_changed(false);
}

// The library calls these from its own thread: the work is handed to ours.
void MqttOutput::connect_callback(mosquitto*, void* self, int rc) {
    auto* out = static_cast<MqttOutput*>(self);
    QMetaObject::invokeMethod(
        out, [out, rc] { out->on_connected(rc); }, Qt::QueuedConnection);
}

void MqttOutput::disconnect_callback(mosquitto*, void* self, int rc) {
    auto* out = static_cast<MqttOutput*>(self);
    QMetaObject::invokeMethod(
        out, [out, rc] { out->on_disconnected(rc); }, Qt::QueuedConnection);
}

void MqttOutput::publish_callback(mosquitto*, void* self, int mid) {
    auto* out = static_cast<MqttOutput*>(self);
    // Compared on our thread, where the offline message's id is known by then.
    QMetaObject::invokeMethod(
        out,
        [out, mid] {
            if (mid == out->offline_mid_ && out->offline_taken_) out->offline_taken_->set(true);
        },
        Qt::QueuedConnection);
}

} // namespace dpm::agent
