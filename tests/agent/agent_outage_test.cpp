// dpm-agent as a process through outages of what it feeds, against real
// servers on free loopback ports: a mosquitto broker that keeps its
// sessions on disk and a victoria-metrics database. Both stopped at once
// for DPM_OUTAGE_SECONDS (60 by default), the agent killed and then stopped
// and started again meanwhile: once both are back every poll reaches a
// persistent subscriber once and the database with its own time. With a
// store at its cap and no broker, the oldest polls go and are counted.

#include "agent/mosquitto_fixture.h"
#include "agent/poll_store.h"
#include "agent/quantities.h"
#include "measure/regular_block.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "support/agent_process.h"
#include "support/loopback.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

using dpm::test::accepts;
using dpm::test::free_port;
using dpm::test::http_exchange;
using dpm::test::HttpAnswer;

constexpr qint64 kCapBytes = qint64{16} << 20; // `cap_mib = 16`, the least the agent takes

qint64 now_ms() {
    return QDateTime::currentMSecsSinceEpoch();
}

QString iso(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// One series of the agent's /metrics ("name" or "name{labels}"); none while
// nobody answers.
std::optional<double> metric(quint16 port, const QByteArray& series) {
    const HttpAnswer a = http_exchange(port, "GET", "/metrics");
    if (a.status != 200) return std::nullopt;
    for (const QByteArray& line : a.body.split('\n'))
        if (line.startsWith(series + ' ')) return line.mid(series.size() + 1).toDouble();
    return std::nullopt;
}

const QByteArray kPolls = "dpm_meter_polls_total{meter=\"m1\"}";

// A server process: started and waited for until `up` says so, stopped cleanly.
class Server {
public:
    Server(QString program, QStringList arguments, std::function<bool()> up, const QString& log)
        : program_(std::move(program)), arguments_(std::move(arguments)), up_(std::move(up)) {
        process_.setStandardOutputFile(log, QIODevice::Append);
        process_.setStandardErrorFile(log, QIODevice::Append);
    }
    ~Server() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool start() {
        process_.start(program_, arguments_);
        return process_.waitForStarted(5000) && QTest::qWaitFor(up_, 20000);
    }
    // SIGTERM: what the server took is on its disk when it has ended.
    bool stop() {
        process_.terminate();
        if (process_.waitForFinished(20000)) return true;
        process_.kill();
        process_.waitForFinished(5000);
        return false;
    }

private:
    QString program_;
    QStringList arguments_;
    std::function<bool()> up_;
    QProcess process_;
};

// mosquitto keeping its sessions in the test's folder: a persistent
// subscriber's subscription and queue outlive a clean stop.
std::unique_ptr<Server> persistent_broker(const QTemporaryDir& dir, quint16 port) {
    const QString sessions = dir.filePath(QStringLiteral("mosquitto")) + QLatin1Char('/');
    EXPECT_TRUE(QDir().mkpath(sessions));
    const QString conf = dir.filePath(QStringLiteral("mosquitto.conf"));
    QFile f(conf);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Run as root, mosquitto would become "mosquitto", who cannot write the test's folder.
    const passwd* me = ::getpwuid(::getuid());
    f.write(QStringLiteral("listener %1 127.0.0.1\nuser %2\nallow_anonymous true\n"
                           "persistence true\npersistence_location %3\n"
                           // A backlog of thousands of states comes at once: none
                           // is dropped from a subscriber's queue.
                           "max_queued_messages 0\n")
                .arg(port)
                .arg(QString::fromLocal8Bit(me ? me->pw_name : "root"), sessions)
                .toUtf8());
    return std::make_unique<Server>(
        QStringLiteral("mosquitto"), QStringList{"-c", conf}, [port] { return accepts(port); },
        dir.filePath(QStringLiteral("mosquitto.log")));
}

std::unique_ptr<Server> victoria_metrics(const QTemporaryDir& dir, quint16 port) {
    return std::make_unique<Server>(
        QStringLiteral(DPM_VICTORIA_METRICS_BIN),
        QStringList{QStringLiteral("-httpListenAddr=127.0.0.1:%1").arg(port),
                    QStringLiteral("-storageDataPath=") + dir.filePath(QStringLiteral("vm")),
                    QStringLiteral("-retentionPeriod=100y"),
                    QStringLiteral("-search.latencyOffset=0"),
                    QStringLiteral("-loggerLevel=ERROR")},
        [port] { return http_exchange(port, "GET", "/health").status == 200; },
        dir.filePath(QStringLiteral("victoria-metrics.log")));
}

// The times of voltage a of m1 in the database: its raw samples, after a flush.
std::vector<qint64> exported_times(quint16 port) {
    (void)http_exchange(port, "GET", "/internal/force_flush");
    const HttpAnswer a = http_exchange(
        port, "GET",
        "/api/v1/export?match[]=" + QUrl::toPercentEncoding(QStringLiteral(
                                        "{__name__=\"dpm_voltage\",meter=\"m1\",phase=\"a\"}")));
    std::vector<qint64> times;
    for (const QByteArray& line : a.body.split('\n'))
        for (const QJsonValue t :
             QJsonDocument::fromJson(line).object()[QStringLiteral("timestamps")].toArray())
            times.push_back(static_cast<qint64>(t.toDouble()));
    return times;
}

// A libmosquitto client with a persistent session (clean session off) that
// subscribes at QoS 1 and reconnects, every second, whenever the broker is
// gone; it keeps every message it receives.
class PersistentSubscriber {
public:
    struct Message {
        QByteArray topic, payload;
    };
    PersistentSubscriber(quint16 port, const char* id, QByteArray topic)
        : topic_(std::move(topic)) {
        static std::once_flag once;
        std::call_once(once, [] { mosquitto_lib_init(); });
        client_ = mosquitto_new(id, false, this);
        mosquitto_reconnect_delay_set(client_, 1, 1, false);
        mosquitto_connect_callback_set(client_, [](mosquitto* m, void* self, int rc) {
            if (rc == 0)
                mosquitto_subscribe(
                    m, nullptr, static_cast<PersistentSubscriber*>(self)->topic_.constData(), 1);
        });
        mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<PersistentSubscriber*>(self)->subscribed_ = true;
        });
        mosquitto_message_callback_set(
            client_, [](mosquitto*, void* self, const mosquitto_message* m) {
                auto* me = static_cast<PersistentSubscriber*>(self);
                const std::lock_guard lock(me->mutex_);
                me->messages_.push_back(
                    {QByteArray(m->topic),
                     QByteArray(static_cast<const char*>(m->payload), m->payloadlen)});
            });
        mosquitto_connect_async(client_, "127.0.0.1", port, 10);
        mosquitto_loop_start(client_);
    }
    ~PersistentSubscriber() {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }
    bool subscribed() const { return subscribed_; }
    std::size_t count() const {
        const std::lock_guard lock(mutex_);
        return messages_.size();
    }
    std::vector<Message> messages() const {
        const std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    QByteArray topic_;
    mosquitto* client_ = nullptr;
    std::atomic<bool> subscribed_{false};
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
};

// The `time` of each state, in the order they came (-1: none readable).
std::vector<qint64> state_times(const std::vector<PersistentSubscriber::Message>& states) {
    std::vector<qint64> out;
    for (const auto& m : states) {
        const QDateTime t = QDateTime::fromString(
            QJsonDocument::fromJson(m.payload).object()[QStringLiteral("time")].toString(),
            Qt::ISODateWithMs);
        out.push_back(t.isValid() ? t.toMSecsSinceEpoch() : -1);
    }
    return out;
}

// A child process, killed and waited for when the test ends however it ends.
struct Child {
    ~Child() {
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
};

// dpm-agent started as the tests start it (its store in `state` beside its
// configuration), its log kept.
class AgentProcess {
public:
    explicit AgentProcess(QString config) : config_(std::move(config)) {
        QObject::connect(&process_, &QProcess::readyReadStandardError,
                         [this] { log += QString::fromUtf8(process_.readAllStandardError()); });
    }
    ~AgentProcess() { kill(); }
    bool start() {
        dpm::test::start_agent(process_, config_);
        return process_.waitForStarted(5000);
    }
    // SIGKILL ("kill -9").
    void kill() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // SIGTERM: whether it ended, and with 0.
    bool terminate() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        return process_.waitForFinished(20000) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }
    QString log;

private:
    QString config_;
    QProcess process_;
};

qint64 folder_bytes(const QString& folder) {
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

// The polls the virtual meter answered whole, by its --log: the requests
// for a poll's last block that it answered.
int polls_answered(const QString& meter_log) {
    const auto start = static_cast<std::uint16_t>(dpm::measure::kBlockStart[3]);
    const QByteArray last_block = QByteArray::fromRawData("\x01\x03", 2)
                                      .append(static_cast<char>(start >> 8))
                                      .append(static_cast<char>(start & 0xFF));
    const QByteArray prefix = last_block.toHex(' ').toUpper();
    QFile f(meter_log);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> field = line.split('\t');
        n += field.size() == 6 && field[2] == "request" && field[4].startsWith(prefix) &&
                     field[5] == "answered"
                 ? 1
                 : 0;
    }
    return n;
}

int outage_seconds() {
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("DPM_OUTAGE_SECONDS", &ok);
    return ok && s > 0 ? s : 60;
}

QString write_config(const QTemporaryDir& dir, const QString& text) {
    const QString path = dir.filePath(QStringLiteral("agent.toml"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    return path;
}

// Up to ten of the times in `a` that `b` has not.
QString missing_from(const std::set<qint64>& a, const std::set<qint64>& b) {
    QStringList out;
    for (const qint64 t : a)
        if (!b.count(t) && out.size() < 10) out << iso(t);
    return out.join(QLatin1Char(' '));
}

} // namespace

// One poll a second through an outage of the broker and the database
// together, the agent killed (SIGKILL) a third into it and stopped (SIGTERM)
// and started two thirds into it: every poll reaches the persistent
// subscriber once and the database at its own time, the polls made while
// both were down among them; the meter answered at most one poll more (the
// one being taken when the agent was killed).
TEST(AgentOutage, ABrokerAndDatabaseOutageWithTwoRestartsLosesNoPoll) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int outage_s = outage_seconds();
    ::testing::Test::RecordProperty("outage_seconds", outage_s);
    const QString bus = dir.filePath(QStringLiteral("bus"));
    const QString meter_log = dir.filePath(QStringLiteral("meter.log"));
    const QString state = dir.filePath(QStringLiteral("state"));
    const quint16 mqtt_port = free_port(), vm_port = free_port(), metrics_port = free_port();

    Child meter;
    meter.process.start(QStringLiteral(DPM_METER_BIN),
                        {"--pty", bus, "--frozen", "--log", meter_log});
    ASSERT_TRUE(meter.process.waitForReadyRead(5000));
    const auto broker = persistent_broker(dir, mqtt_port);
    ASSERT_TRUE(broker->start()) << "mosquitto did not come up";
    const auto vm = victoria_metrics(dir, vm_port);
    ASSERT_TRUE(vm->start()) << "victoria-metrics did not come up";
    PersistentSubscriber sub(mqtt_port, "dpm-outage-test", "dpm/m1/state");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub.subscribed(); }, 10000));

    AgentProcess agent(write_config(
        dir, QStringLiteral("[agent]\nname = \"site\"\n"
                            "[[line]]\ndevice = \"%1\"\ninterval = 1\ntimeout = 200\n"
                            "[[line.meter]]\naddress = 1\nname = \"m1\"\n"
                            "[mqtt]\nport = %2\n"
                            "[influx]\nurl = \"http://127.0.0.1:%3\"\ndatabase = \"dpm\"\n"
                            "[prometheus]\nlisten = \"127.0.0.1:%4\"\n"
                            "[store]\ncap_mib = 16\n")
                 .arg(bus)
                 .arg(mqtt_port)
                 .arg(vm_port)
                 .arg(metrics_port)));
    ASSERT_TRUE(agent.start());
    std::vector<qint64> sizes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub.count() >= 5; }, 30000))
        << agent.log.toStdString();
    sizes.push_back(folder_bytes(state));

    // Stopped just after a state arrived: none is on its way meanwhile.
    const std::size_t seen = sub.count();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub.count() > seen; }, 5000));
    ASSERT_TRUE(broker->stop());
    ASSERT_TRUE(vm->stop());
    const qint64 outage_start = now_ms();
    QElapsedTimer outage;
    outage.start();
    auto outage_until = [&](qint64 ms) {
        while (outage.elapsed() < ms) {
            sizes.push_back(folder_bytes(state));
            QTest::qWait(static_cast<int>(std::min<qint64>(5000, ms - outage.elapsed())));
        }
    };
    // From the signal to the new agent's first poll.
    std::vector<qint64> restart_ms;
    auto started_again = [&](qint64 since) {
        if (!agent.start()) return false;
        if (!QTest::qWaitFor(
                [&] {
                    const auto polls = metric(metrics_port, kPolls);
                    return polls && *polls >= 1;
                },
                30000))
            return false;
        restart_ms.push_back(now_ms() - since);
        return true;
    };
    outage_until(outage_s * 1000 / 3);
    qint64 signalled = now_ms();
    agent.kill();
    ASSERT_TRUE(started_again(signalled)) << agent.log.toStdString();
    outage_until(outage_s * 2000 / 3);
    signalled = now_ms();
    ASSERT_TRUE(agent.terminate()) << agent.log.toStdString();
    ASSERT_TRUE(started_again(signalled)) << agent.log.toStdString();
    outage_until(outage_s * 1000);
    ASSERT_TRUE(broker->start()) << "mosquitto did not come back";
    ASSERT_TRUE(vm->start()) << "victoria-metrics did not come back";
    const qint64 outage_end = now_ms();

    auto nothing_pending = [&] {
        const auto pending = metric(metrics_port, "dpm_store_pending_polls");
        return pending && *pending == 0;
    };
    // The forwarders' pause after refusals is 60 s at most.
    ASSERT_TRUE(QTest::qWaitFor(nothing_pending, 150000)) << "the backlog did not go out\n"
                                                          << agent.log.toStdString();
    sizes.push_back(folder_bytes(state));
    // No poll after this: what the meter answered is what the outputs get.
    meter.process.terminate();
    ASSERT_TRUE(meter.process.waitForFinished(5000));
    QTest::qWait(500); // a reply on its way to the agent is taken
    ASSERT_TRUE(QTest::qWaitFor(nothing_pending, 30000)) << agent.log.toStdString();
    EXPECT_EQ(metric(metrics_port, "dpm_store_dropped_total"), 0.0);

    std::set<qint64> in_database;
    std::set<qint64> received;
    std::vector<qint64> arrived;
    // The broker hands the last states on as it takes them: both sets are complete
    // once they are equal.
    (void)QTest::qWaitFor(
        [&] {
            arrived = state_times(sub.messages());
            received = std::set<qint64>(arrived.begin(), arrived.end());
            const std::vector<qint64> exported = exported_times(vm_port);
            in_database = std::set<qint64>(exported.begin(), exported.end());
            return !received.empty() && received == in_database;
        },
        20000);
    ASSERT_FALSE(received.empty());
    EXPECT_FALSE(received.count(-1)) << "a state without its time";
    EXPECT_EQ(arrived.size(), received.size()) << "states received more than once";
    EXPECT_EQ(received, in_database)
        << "not in the database: " << missing_from(received, in_database).toStdString()
        << "\nin the database only: " << missing_from(in_database, received).toStdString();

    // The polls made while the broker and the database were down are there:
    // no gap but the agent's restarts.
    EXPECT_LT(*received.begin(), outage_start);
    EXPECT_GT(*received.rbegin(), outage_end);
    const qint64 longest_restart = *std::max_element(restart_ms.begin(), restart_ms.end());
    qint64 widest = 0, widest_after = 0;
    for (auto it = std::next(received.begin()); it != received.end(); ++it)
        if (*it - *std::prev(it) > widest) {
            widest = *it - *std::prev(it);
            widest_after = *std::prev(it);
        }
    EXPECT_LE(widest, longest_restart + 2000)
        << "no poll for " << widest << " ms after " << iso(widest_after).toStdString()
        << "; the outage from " << iso(outage_start).toStdString() << " to "
        << iso(outage_end).toStdString() << ", the restarts took " << restart_ms[0] << " and "
        << restart_ms[1] << " ms";

    // One poll may be lost to the SIGKILL: the one being taken.
    const int answered = polls_answered(meter_log);
    EXPECT_LE(static_cast<int>(received.size()), answered);
    EXPECT_GE(static_cast<int>(received.size()) + 1, answered)
        << "the meter answered " << answered << " polls, " << received.size() << " arrived";
    for (const qint64 bytes : sizes)
        EXPECT_LE(bytes, kCapBytes) << "the store's folder";
    ::testing::Test::RecordProperty("polls", static_cast<int>(received.size()));
    ::testing::Test::RecordProperty("polls_answered", answered);
    ::testing::Test::RecordProperty(
        "restart_ms", QStringLiteral("%1 %2").arg(restart_ms[0]).arg(restart_ms[1]).toStdString());
    EXPECT_TRUE(agent.terminate()) << agent.log.toStdString();
}

// A store at its cap without a broker: the agent drops the oldest polls
// and counts them, keeps every newer one and every one of its own, and
// the store stays under its cap. The backlog that takes hours of polling to
// grow (about 28,000 polls) is written beforehand into the store's folder,
// as an outage leaves it; the agent's own polls then reach the cap.
TEST(AgentOutage, AtTheCapTheOldestPollsGoAndAreCounted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bus = dir.filePath(QStringLiteral("bus"));
    const QString state = dir.filePath(QStringLiteral("state"));
    const quint16 mqtt_port = free_port(), metrics_port = free_port();

    // The subscriber's session is made, then kept on the broker's disk while it is down.
    const auto broker = persistent_broker(dir, mqtt_port);
    ASSERT_TRUE(broker->start()) << "mosquitto did not come up";
    PersistentSubscriber sub(mqtt_port, "dpm-cap-test", "dpm/m1/state");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub.subscribed(); }, 10000));
    ASSERT_TRUE(broker->stop());

    // A day ago, one poll a second, up to a few polls below the cap.
    std::vector<qint64> backlog;
    {
        auto store = dpm::agent::PollStore::open(
            {state, {QStringLiteral("mqtt")}, kCapBytes, kCapBytes / 8});
        ASSERT_TRUE(store) << store.error().toStdString();
        std::vector<dpm::agent::Sample> samples;
        for (int block = 0; block < 4; ++block)
            for (const dpm::agent::Quantity& q : dpm::agent::kQuantities)
                samples.push_back({&q, block, 230.0 + block});
        const qint64 first = now_ms() - 86400000;
        while ((*store)->size_bytes() < kCapBytes - (16 << 10)) {
            backlog.push_back(first + static_cast<qint64>(backlog.size()) * 1000);
            ASSERT_TRUE((*store)->append(backlog.back(), QStringLiteral("m1"), samples));
        }
        ASSERT_TRUE((*store)->flush());
    }
    ASSERT_LT(backlog.back(), now_ms() - 3600000);

    Child meter;
    meter.process.start(QStringLiteral(DPM_METER_BIN), {"--pty", bus, "--frozen"});
    ASSERT_TRUE(meter.process.waitForReadyRead(5000));
    AgentProcess agent(write_config(
        dir, QStringLiteral("[agent]\nname = \"site\"\n"
                            "[[line]]\ndevice = \"%1\"\ninterval = 0.1\ntimeout = 200\n"
                            "[[line.meter]]\naddress = 1\nname = \"m1\"\n"
                            "[mqtt]\nport = %2\n"
                            "[prometheus]\nlisten = \"127.0.0.1:%3\"\n"
                            "[store]\ncap_mib = 16\n")
                 .arg(bus)
                 .arg(mqtt_port)
                 .arg(metrics_port)));
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto dropped = metric(metrics_port, "dpm_store_dropped_total");
            return dropped && *dropped > 0;
        },
        60000))
        << agent.log.toStdString();
    std::vector<qint64> sizes{folder_bytes(state)};
    const auto bytes = metric(metrics_port, "dpm_store_bytes");
    ASSERT_TRUE(bytes);
    EXPECT_LE(*bytes, kCapBytes);

    ASSERT_TRUE(broker->start()) << "mosquitto did not come back";
    auto nothing_pending = [&] {
        const auto pending = metric(metrics_port, "dpm_store_pending_polls");
        sizes.push_back(folder_bytes(state));
        return pending && *pending == 0;
    };
    ASSERT_TRUE(QTest::qWaitFor(nothing_pending, 150000)) << agent.log.toStdString();
    meter.process.terminate();
    ASSERT_TRUE(meter.process.waitForFinished(5000));
    QTest::qWait(500); // a reply on its way to the agent is taken
    ASSERT_TRUE(QTest::qWaitFor(nothing_pending, 30000)) << agent.log.toStdString();

    const auto dropped = metric(metrics_port, "dpm_store_dropped_total");
    const auto polls = metric(metrics_port, kPolls);
    ASSERT_TRUE(dropped && polls);
    const auto gone = static_cast<std::size_t>(*dropped);
    ASSERT_LT(gone, backlog.size()) << "only the oldest went";
    const std::size_t expected = backlog.size() - gone + static_cast<std::size_t>(*polls);
    (void)QTest::qWaitFor([&] { return sub.count() >= expected; }, 30000);
    const std::vector<qint64> arrived = state_times(sub.messages());
    ASSERT_FALSE(arrived.empty());
    EXPECT_GT(arrived.front(), backlog.front()) << "the oldest polls went";
    // The backlog from the first poll not dropped on, in order, then the agent's own.
    const auto own =
        std::find_if(arrived.begin(), arrived.end(), [&](qint64 t) { return t > backlog.back(); });
    EXPECT_EQ(std::vector<qint64>(arrived.begin(), own),
              std::vector<qint64>(backlog.begin() + static_cast<long>(gone), backlog.end()))
        << "the polls dropped are the oldest, as many as counted";
    EXPECT_EQ(static_cast<std::size_t>(arrived.end() - own), static_cast<std::size_t>(*polls))
        << "every poll of the agent arrived";
    EXPECT_TRUE(std::adjacent_find(own, arrived.end(), std::greater_equal<>()) == arrived.end())
        << "each once, in order";
    for (const qint64 b : sizes)
        EXPECT_LE(b, kCapBytes) << "the store's folder";
    ::testing::Test::RecordProperty("dropped", static_cast<int>(gone));
    EXPECT_TRUE(agent.terminate()) << agent.log.toStdString();
}
