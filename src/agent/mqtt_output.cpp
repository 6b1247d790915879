/*
 * Delivers polls to an MQTT broker and keeps its retained messages up to date. After start, a loop
 * thread runs the connection; its callbacks and end reports are queued to this object's thread,
 * which is why the bookkeeping here has no lock. States go out through deliver, which waits for
 * their acknowledgements, while announcements and availability change the retained picture, which
 * pump sends a window at a time. stop publishes "offline" before it ends the loop.
 */
#include "agent/mqtt_output.h"
#include "platform/regular_file.h"

#include "agent/mqtt_loop.h"
#include "agent/mqtt_messages.h"
#include "agent/retained_picture.h"

#include <QFile>
#include <QPointer>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <mutex>

namespace dpm::agent {

namespace {
// Both the last will and the message of an orderly stop, so a subscriber sees the same text either
// way.
const QByteArray kOffline = "offline";
constexpr int kQos = 1; // the broker acknowledges: a state is not lost on a good connection
// Bounds the wait for the acknowledgement of "offline", so a silent broker cannot hold up the
// stop.
constexpr int kOfflineWaitMs = 2000;

// The library has to be initialised once before its first client, however many outputs there are.
void init_library() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString library_error(int rc) {
    return QString::fromUtf8(mosquitto_strerror(rc));
}

QString reason_text(int reason) {
    return QStringLiteral("%1 (code 0x%2)")
        .arg(QString::fromUtf8(mosquitto_reason_string(reason)))
        .arg(reason, 2, 16, QLatin1Char('0'));
}
} // namespace

// One batch being delivered: its states the broker has still to acknowledge.
struct MqttOutput::Delivery {
    // Acknowledgements still missing. The count stays as it is once the delivery has ended; from
    // then on late ones lower stale_states_ instead.
    int remaining = 0;
    // The result is set. Entries in state_mids_ keep the ended delivery alive until its last
    // acknowledgement, so finish can meet it again.
    bool ended = false;
    bool refused = false;
    Pending<bool> done;
    QTimer timeout;
};

// The report and the picture are built from the members, as the parameters have been moved from by
// then; config_ and agent_ must therefore be declared before them.
MqttOutput::MqttOutput(MqttConfig config, QString agent, Log log, QObject* parent)
    : QObject(parent), config_(std::move(config)), agent_(std::move(agent)), log_(std::move(log)),
      report_(config_.host, config_.port, agent_, config_.keepalive_s),
      picture_(std::make_unique<RetainedPicture>(
          MqttTopics{config_.base_topic, config_.discovery_prefix, agent_})) {
    hold_timer_.setSingleShot(true);
    connect(&hold_timer_, &QTimer::timeout, this, &MqttOutput::on_held);
    offline_limit_.setSingleShot(true);
    connect(&offline_limit_, &QTimer::timeout, this, &MqttOutput::finish_stop);
}

MqttOutput::~MqttOutput() {
    if (stopped_) std::exchange(stopped_, nullptr)->set(false); // a stop() awaited: it ends
    // The loop's thread uses the client, so it has to be joined before mosquitto_destroy.
    if (loop_) loop_->stop();
    loop_.reset();
    // Their coroutines resume later and touch nothing of this.
    fail_deliveries();
    if (client_) mosquitto_destroy(client_);
}

// Has to give the same text as MqttTopics::agent_availability, which the discovery configs name.
QString MqttOutput::agent_topic() const {
    return config_.base_topic + QStringLiteral("/agent/") + agent_ +
           QStringLiteral("/availability");
}

// Has to match MqttTopics::meter, or the sensors would listen on a topic without states.
QString MqttOutput::meter_topic(const QString& meter, const char* leaf) const {
    return config_.base_topic + QLatin1Char('/') + meter + QLatin1Char('/') + QLatin1String(leaf);
}

Result<void> MqttOutput::start() {
    init_library();
    // The agent's name is the client id, so two agents with one name take the session from each
    // other. A failure further down leaves the client to the destructor.
    client_ = mosquitto_new(agent_.toUtf8().constData(), true, this);
    if (!client_) return failed(QStringLiteral("MQTT: no client (out of memory)"));
    // MQTT 5: the broker's CONNACK gives its maximum packet size, refusals and
    // DISCONNECTs carry reason codes.
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // The network loop runs on MqttLoop's thread and not on the library's own, so the library must
    // be told that several threads call it.
    mosquitto_threaded_set(client_, true);
    if (!config_.username.isEmpty() || !config_.password_file.isEmpty()) {
        QByteArray password;
        if (!config_.password_file.isEmpty()) {
            const auto read =
                platform::read_regular_file(config_.password_file, MqttConfig::kPasswordFileBytes);
            if (!read)
                return failed(QStringLiteral("MQTT: cannot read the password file ") +
                              config_.password_file + QStringLiteral(": ") + read.error());
            // Drops the line break that usually ends such a file. Spaces at either end go too, so
            // a password cannot begin or end with one.
            password = read->trimmed();
        }
        // An empty user or password is passed as null, which means absent; MQTT 5 allows a
        // password without a user name.
        const QByteArray user = config_.username.toUtf8();
        const int rc =
            mosquitto_username_pw_set(client_, user.isEmpty() ? nullptr : user.constData(),
                                      password.isEmpty() ? nullptr : password.constData());
        if (rc != MOSQ_ERR_SUCCESS) return failed(QStringLiteral("MQTT: ") + library_error(rc));
    }
    // The CA file switches TLS on: without it the certificate and key settings are not looked at.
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
    // The will travels in the CONNECT packet, so it is set before the loop starts. It is retained,
    // so a later subscriber also finds the agent offline.
    const QByteArray will = agent_topic().toUtf8();
    mosquitto_will_set(client_, will.constData(), static_cast<int>(kOffline.size()),
                       kOffline.constData(), kQos, true);
    mosquitto_connect_v5_callback_set(client_, &MqttOutput::connect_callback);
    mosquitto_disconnect_v5_callback_set(client_, &MqttOutput::disconnect_callback);
    mosquitto_publish_v5_callback_set(client_, &MqttOutput::publish_callback);
    loop_ = std::make_unique<MqttLoop>(
        client_, config_.host.toUtf8(), config_.port, config_.keepalive_s, [this](int rc, int e) {
            // The ends are queued from the same thread as the library's callbacks, so on_ended
            // runs after the on_connack and acknowledgements that came before it.
            QMetaObject::invokeMethod(
                this, [this, rc, e] { on_ended(rc, e); }, Qt::QueuedConnection);
        });
    // A broker that is not up yet is no reason to stop: the loop tries again.
    loop_->start();
    started_ = true;
    return {};
}

QCoro::Task<> MqttOutput::stop() {
    // A second call returns at once and does not wait for the first to finish.
    if (!started_ || stopping_) co_return;
    stopping_ = true;
    // The stop's end, held by this coroutine: told by finish_stop(), or by
    // the destructor when the output goes first; nothing of it is touched after.
    auto stopped = std::make_shared<Pending<bool>>();
    stopped_ = stopped;
    int mid = -1;
    const QByteArray topic = agent_topic().toUtf8();
    // The acknowledgement is queued to this thread, so it cannot be handled before offline_mid_ is
    // stored.
    if (connected_ &&
        mosquitto_publish(client_, &mid, topic.constData(), static_cast<int>(kOffline.size()),
                          kOffline.constData(), kQos, true) == MOSQ_ERR_SUCCESS) {
        // Disconnected once the broker has "offline" (on_acknowledged) or the limit is over.
        offline_mid_ = mid;
        offline_limit_.start(kOfflineWaitMs);
    } else {
        // Without a connection there is nobody to tell, and the stop ends before it is awaited:
        // Pending has to keep a value set early.
        finish_stop();
    }
    co_await *stopped;
}

// Reached from the acknowledgement, the time limit or stop itself. The first caller takes
// stopped_, and later ones find it empty and return.
void MqttOutput::finish_stop() {
    if (!stopped_) return;
    offline_limit_.stop();
    // Cleared before the loop is stopped, so events still in the queue are ignored when they
    // arrive.
    started_ = false;
    connected_ = false;
    hold_timer_.stop();
    // Blocks this thread until the loop's thread has ended.
    loop_->stop();
    fail_deliveries();
    // Comes last because whoever awaits the stop may then delete the output.
    std::exchange(stopped_, nullptr)->set(true);
}

// True means the batch is done with: each state was acknowledged or dropped as too large. False
// asks the caller to offer the whole batch again, so a state that did reach the broker can be
// published twice.
QCoro::Task<bool> MqttOutput::deliver(std::vector<PollRecord> batch) {
    if (!connected_ || stopping_) co_return false;
    // An earlier batch's states are still with the library, which sends them
    // again itself after a reconnect: nothing more until they are acknowledged.
    if (stale_states_ > 0) co_return false;
    // The limit applies while other states are in flight. With none, a batch of any size passes,
    // or one larger than the window could never go out.
    if (live_states_ > 0 && live_states_ + static_cast<int>(batch.size()) > kStatesInFlight)
        co_return false;
    auto d = std::make_shared<Delivery>();
    bool handed_all = true;
    for (const PollRecord& r : batch) {
        const QString topic = meter_topic(r.meter, "state");
        const QByteArray payload = state_payload(r);
        if (!fits(topic, payload)) {
            ++states_dropped_;
            // Logged once for each limit the broker gives, not for each state. The dropped state
            // does not make the batch fail, as offering it again would meet the same limit.
            if (oversize_logged_for_ != max_packet_) {
                oversize_logged_for_ = max_packet_;
                log_(QStringLiteral("MQTT: the broker at %1:%2 takes packets of at most %3 bytes "
                                    "(its max_packet_size), and a state of %4 is %5: states this "
                                    "large are dropped and counted, not sent again")
                         .arg(config_.host)
                         .arg(config_.port)
                         .arg(max_packet_)
                         .arg(r.meter)
                         .arg(publish_packet_size(topic.toUtf8().size(), payload.size())));
            }
            continue;
        }
        const QByteArray t = topic.toUtf8();
        int mid = 0;
        const int rc =
            mosquitto_publish(client_, &mid, t.constData(), static_cast<int>(payload.size()),
                              payload.constData(), kQos, false);
        if (rc != MOSQ_ERR_SUCCESS) {
            // Not connected any more (its end is on the way) or refused by the library.
            if (rc != MOSQ_ERR_NO_CONN && !refusal_logged_) {
                refusal_logged_ = true;
                log_(QStringLiteral("MQTT: cannot publish the state of %1: %2")
                         .arg(r.meter, library_error(rc)));
            }
            handed_all = false;
            break;
        }
        // The entry is in place before its acknowledgement can be handled, since that waits in
        // this thread's queue.
        state_mids_[mid] = d;
        ++d->remaining;
        ++live_states_;
    }
    // States handed over before the failure stay with the library. finish counts them as stale,
    // which holds back further batches until they are acknowledged.
    if (!handed_all) {
        finish(*d, false);
        co_return false;
    }
    // Nothing is awaited for an empty batch or one whose states were all too large.
    if (d->remaining == 0) co_return true;
    d->timeout.setSingleShot(true);
    // The timer belongs to the delivery, so a shared pointer in its own handler would keep the
    // delivery alive for good.
    connect(&d->timeout, &QTimer::timeout, this, [this, weak = std::weak_ptr<Delivery>(d)] {
        const auto late = weak.lock();
        if (!late) return;
        if (!timeout_logged_) {
            timeout_logged_ = true;
            log_(QStringLiteral("MQTT: the broker at %1:%2 acknowledged no state within %3 s; "
                                "they are offered again later")
                     .arg(config_.host)
                     .arg(config_.port)
                     .arg(ack_timeout_ms_ / 1000.0));
        }
        finish(*late, false);
    });
    d->timeout.start(ack_timeout_ms_);
    // The local d keeps the delivery alive during the wait. Nothing of the output is used after
    // it, as the output may be gone.
    const bool taken = co_await d->done;
    co_return taken;
}

// Ends a delivery once and moves what is unacknowledged from live to stale. If 7 of 10 states are
// acknowledged at the time-out, live falls by 3 and stale rises by 3, and deliver takes nothing
// new until those 3 have arrived. A successful delivery has none left to move.
void MqttOutput::finish(Delivery& d, bool ok) {
    if (d.ended) return;
    d.ended = true;
    d.timeout.stop();
    live_states_ -= d.remaining;
    stale_states_ += d.remaining;
    if (ok) timeout_logged_ = false;
    d.done.set(ok);
}

// The entries stay in the map, because the library sends these states again after a reconnect and
// their acknowledgements must still be matched. Several entries can share a delivery; finish
// ignores the repeats.
void MqttOutput::fail_deliveries() {
    for (const auto& [mid, d] : state_mids_)
        finish(*d, false);
}

// The picture is changed even without a connection. pump then does nothing, and on_connack calls
// it again later.
void MqttOutput::announce(const MeterIdentity& meter) {
    picture_->announce(meter);
    pump();
}

void MqttOutput::set_available(const QString& meter, bool online) {
    picture_->set_available(meter, online);
    pump();
}

void MqttOutput::forget(const QString& meter) {
    picture_->forget(meter);
    pump();
}

int MqttOutput::messages_in_flight() const {
    return picture_->in_flight() + live_states_ + stale_states_;
}

int MqttOutput::retained_due() const {
    return picture_->due();
}

// A limit of 0 means the broker gave none.
bool MqttOutput::fits(const QString& topic, const QByteArray& payload) const {
    // Checked here: libmosquitto 2.0.11 counts one byte less than the packet
    // has, and a packet one byte over the limit then aborts the program.
    return max_packet_ <= 0 ||
           publish_packet_size(topic.toUtf8().size(), payload.size()) <= max_packet_;
}

// Fills the window of unacknowledged retained messages. It runs after each change of the picture,
// each accepted connection and each retained acknowledgement, so a large discovery goes out step
// by step.
void MqttOutput::pump() {
    while (connected_ && !stopping_ && picture_->in_flight() < kRetainedWindow) {
        const auto m = picture_->next();
        if (!m) return;
        const QByteArray topic = m->topic.toUtf8();
        // Starts as oversize, so a message that fits() turns down takes the same path as one the
        // library finds too large.
        int rc = MOSQ_ERR_OVERSIZE_PACKET;
        int mid = 0;
        if (fits(m->topic, m->payload))
            rc = mosquitto_publish(client_, &mid, topic.constData(),
                                   static_cast<int>(m->payload.size()), m->payload.constData(),
                                   kQos, true);
        if (rc == MOSQ_ERR_SUCCESS) {
            picture_->handed(m->slot, mid);
            continue;
        }
        // The picture is told neither handed nor left_out, so the message is not written off with
        // this connection.
        if (rc == MOSQ_ERR_NO_CONN) return; // the end of the connection is on its way
        // Without this the loop could be given the same message again and again.
        picture_->left_out(m->slot);
        if (rc == MOSQ_ERR_OVERSIZE_PACKET) {
            if (oversize_retained_logged_for_ == max_packet_) continue;
            oversize_retained_logged_for_ = max_packet_;
            log_(QStringLiteral("MQTT: the broker at %1:%2 takes packets of at most %3 bytes (its "
                                "max_packet_size): %4 is %5 and left out, as is every retained "
                                "message this large")
                     .arg(config_.host)
                     .arg(config_.port)
                     .arg(max_packet_)
                     .arg(m->topic)
                     .arg(publish_packet_size(topic.size(), m->payload.size())));
        } else {
            log_(QStringLiteral("MQTT: cannot publish %1: %2").arg(m->topic, library_error(rc)));
        }
    }
}

void MqttOutput::say(const std::optional<QString>& line) {
    if (line && log_) log_(*line);
}

void MqttOutput::on_connack(int reason, long long max_packet) {
    if (!started_) return;
    // The end of a refused attempt is still to come; refused_ keeps on_ended from logging it as a
    // second failure.
    if (reason != 0) {
        refused_ = true;
        say(report_.refused(reason));
        return;
    }
    // pump and fits read the connection flag and the packet limit, so both are set before the
    // picture is sent.
    connected_ = true;
    held_ = false;
    max_packet_ = max_packet;
    since_connected_.start();
    hold_timer_.start(ConnectionReport::kHoldMs);
    say(report_.connected());
    // Tells the picture whether the connection before this one had held.
    picture_->connected(previous_held_);
    pump();
    emit connection_changed(true);
}

// Runs when a connection has lasted kHoldMs: the loop's next wait is short again, the report ends
// a dropping run, and held_ is kept for the next connection.
void MqttOutput::on_held() {
    held_ = true;
    if (loop_) loop_->held();
    say(report_.held());
}

void MqttOutput::on_ended(int rc, int error) {
    // Taken out even when the event is then ignored, so an old reason is not blamed for a later
    // end.
    const int broker_reason = std::exchange(broker_reason_, 0);
    if (!started_ || stopping_) return;
    ++connections_ended_;
    if (connected_) {
        connected_ = false;
        // A timer left running could declare a connection held that has already ended.
        hold_timer_.stop();
        previous_held_ = held_;
        fail_deliveries();
        say(report_.lost(rc, error, broker_reason, since_connected_.elapsed()));
        emit connection_changed(false);
        return;
    }
    if (std::exchange(refused_, false)) return; // the refusal was the news
    say(report_.failed(rc, error));
}

// Finds out which message a mid belongs to: the "offline" of a stop, a retained message or a
// state. Ids come from one client, so they are not shared between messages in flight, and an
// unknown one is ignored.
void MqttOutput::on_acknowledged(int mid, int reason) {
    const bool refused = reason >= 0x80;
    if (mid == offline_mid_ && stopped_) {
        finish_stop();
        return;
    }
    if (picture_->acknowledged(mid, refused)) {
        if (refused)
            log_(QStringLiteral("MQTT: the broker refuses a retained message: %1; it is left out")
                     .arg(reason_text(reason)));
        pump();
        return;
    }
    const auto at = state_mids_.find(mid);
    if (at == state_mids_.end()) return;
    // Keeps the delivery alive when the erased entry was the last to hold it.
    const std::shared_ptr<Delivery> d = at->second;
    state_mids_.erase(at);
    if (!refused) ++states_acknowledged_;
    // The batch was already reported as failed. When the last stale state is acknowledged, deliver
    // accepts batches again.
    if (d->ended) {
        --stale_states_;
        return;
    }
    --live_states_;
    --d->remaining;
    if (refused) {
        d->refused = true;
        if (!refusal_logged_) {
            refusal_logged_ = true;
            log_(QStringLiteral("MQTT: the broker refuses states: %1; they are offered again "
                                "later")
                     .arg(reason_text(reason)));
        }
    }
    // A refused batch still waits for its other acknowledgements and then fails as a whole, so
    // none of its states turn stale.
    if (d->remaining > 0) return;
    if (!d->refused) refusal_logged_ = false;
    finish(*d, !d->refused);
}

// The library calls these from its own thread: the work is handed to ours.
void MqttOutput::connect_callback(mosquitto*, void* self, int rc, int,
                                  const mosquitto_property* props) {
    auto* out = static_cast<MqttOutput*>(self);
    // Stays 0 when the broker sends no such property. It is read here because the properties are
    // valid just during the callback.
    std::uint32_t max_packet = 0;
    mosquitto_property_read_int32(props, MQTT_PROP_MAXIMUM_PACKET_SIZE, &max_packet, false);
    QMetaObject::invokeMethod(
        out, [out, rc, max_packet] { out->on_connack(rc, max_packet); }, Qt::QueuedConnection);
}

void MqttOutput::disconnect_callback(mosquitto*, void* self, int rc, const mosquitto_property*) {
    // The broker's DISCONNECT reason; the library's own codes are below 0x80
    // and the loop reports the end with them.
    if (rc < 0x80) return;
    auto* out = static_cast<MqttOutput*>(self);
    // Queued before the loop reports the end of the connection, so on_ended finds the reason
    // already stored.
    QMetaObject::invokeMethod(
        out, [out, rc] { out->broker_reason_ = rc; }, Qt::QueuedConnection);
}

void MqttOutput::publish_callback(mosquitto*, void* self, int mid, int reason,
                                  const mosquitto_property*) {
    auto* out = static_cast<MqttOutput*>(self);
    QMetaObject::invokeMethod(
        out, [out, mid, reason] { out->on_acknowledged(mid, reason); }, Qt::QueuedConnection);
}

} // namespace dpm::agent
