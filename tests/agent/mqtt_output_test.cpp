// The MQTT output driven directly against a real mosquitto on a free
// loopback port: batches of states taken once the broker acknowledged them,
// nothing handed to the library while it cannot take it, messages larger
// than the broker takes, the paced retained picture and what a reconnect
// sends again, a forgotten meter's topics cleared, and what the log says
// about the connection.

#include "agent/mosquitto_fixture.h"
#include "agent/mqtt_messages.h"
#include "agent/mqtt_output.h"
#include "support/await.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

namespace dpm::agent {
namespace {

using test::await;
using test::Broker;
using test::free_port;
using test::retained;
using test::Subscriber;

// 2026-01-02T03:04:05.678Z
constexpr qint64 kTime = 1767323045678;

// A full poll: all 52 samples, values with decimals.
PollRecord poll(const QString& meter, qint64 time_ms = kTime) {
    // The value tells samples apart: a quantity whose value is 0 gives 231.2622 in block 0 and
    // 234.2622 in block 3. The first is the number the acknowledgement test looks for as
    // voltage_a.
    PollRecord r{0, time_ms, meter, {}};
    // Each sample keeps the address of its table entry, so q must stay a reference into
    // kQuantities: the address of a loop copy would dangle as soon as the loop moves on.
    for (int b = 0; b < 4; ++b)
        for (const Quantity& q : kQuantities)
            r.samples.push_back({&q, b, 231.2622 + q.value + b});
    return r;
}

// The result of from() is dereferenced unchecked, so the address must be one it accepts; the tests
// pass 1 to 20.
MeterIdentity identity(const QString& name, int address) {
    MeterIdentity m;
    m.name = name;
    m.address = *link::DeviceAddress::from(address);
    return m;
}

// Polls of one meter a second apart: n = 3 gives kTime, kTime + 1000 and kTime + 2000. The times
// differ only in their seconds digit, so their texts are equally long and one state_size() holds
// for the whole batch.
std::vector<PollRecord> polls(const QString& meter, int n) {
    std::vector<PollRecord> batch;
    for (int i = 0; i < n; ++i)
        batch.push_back(poll(meter, kTime + i * 1000));
    return batch;
}

// Bytes of the whole publish packet, not of the payload alone, since that is what the broker's
// limit is compared with. The topic is converted to UTF-8 first because the packet counts bytes,
// not characters.
long long state_size(const PollRecord& r) {
    return publish_packet_size(QStringLiteral("dpm/%1/state").arg(r.meter).toUtf8().size(),
                               state_payload(r).size());
}

// Counts the log lines that contain the text anywhere, so a test can name just the telling part of
// a message.
int lines_with(const QStringList& log, const QString& text) {
    return static_cast<int>(log.filter(text).size());
}

// The program's locale one that writes 1,5 while it lives.
struct DecimalComma {
    // The C library and Qt each keep a locale of their own, so both are changed: a number
    // formatted through either would otherwise escape the check.
    DecimalComma() {
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Goes back to the C locale in both, not to whatever was in force before.
    ~DecimalComma() {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
    }
};

// Gives each test its own folder, port and log. The outputs are locals of the test bodies, so they
// are destroyed before the log that their callback writes to.
class MqttOutputTest : public ::testing::Test {
protected:
    // Only the port is chosen here. Starting the broker is left to each test, because some need
    // the port empty or taken by another listener first.
    void SetUp() override { port = free_port(); }

    // The extra lines go after the anonymous access line, each with its own line end. To restart a
    // broker on the same port and configuration, tests call stop() and start() on the existing one
    // instead.
    bool start_broker(const QString& lines = {}) {
        broker = std::make_unique<Broker>(dir.path(), port,
                                          QStringLiteral("allow_anonymous true\n") + lines);
        return broker->start();
    }
    MqttConfig config() const {
        MqttConfig c;
        c.enabled = true;
        c.port = port;
        c.keepalive_s = 5;
        return c;
    }
    // Returns once start() has succeeded, without waiting for a connection, so it also serves
    // tests with no broker. The list is captured by reference and must outlive the output.
    std::unique_ptr<MqttOutput> output(const MqttConfig& c, QStringList& said,
                                       const QString& name = QStringLiteral("site")) {
        auto out = std::make_unique<MqttOutput>(c, name, [&said](const QString& t) { said << t; });
        EXPECT_TRUE(out->start());
        return out;
    }
    std::unique_ptr<MqttOutput> connected_output() {
        auto out = output(config(), log);
        EXPECT_TRUE(QTest::qWaitFor([&] { return out->connected(); }, 10000));
        return out;
    }
    // Both counts are needed: a retained message still waiting its turn shows in the first, one
    // handed over but not yet acknowledged in the second.
    static bool settled(const MqttOutput& out) {
        return out.retained_due() == 0 && out.messages_in_flight() == 0;
    }

    // Declared before the broker so that it is destroyed after it: the broker's process is ended
    // before the folder with its configuration and password files goes.
    QTemporaryDir dir;
    quint16 port = 0;
    std::unique_ptr<Broker> broker;
    QStringList log;
};

TEST_F(MqttOutputTest, ABatchIsTakenOnceTheBrokerAcknowledgedItEachStateWithItsOwnTime) {
    const DecimalComma comma; // numbers in the C locale's form whatever the program's locale
    ASSERT_TRUE(start_broker());
    // Started ahead of the output because states are not retained: a subscriber that came after
    // the batch would never see them.
    Subscriber sub(port);
    auto out = connected_output();

    // The same meter twice, a second apart, so that a state stamped with the time of sending
    // instead of the poll's would show.
    const std::vector<PollRecord> batch{poll(QStringLiteral("m1")), poll(QStringLiteral("m2")),
                                        poll(QStringLiteral("m1"), kTime + 1000)};
    EXPECT_TRUE(await(out->deliver(batch)));
    EXPECT_EQ(out->states_acknowledged(), 3);
    EXPECT_EQ(out->messages_in_flight(), 0);

    // The broker's acknowledgement says nothing about when the subscriber's process prints the
    // message, hence a wait of its own. The space after the topic keeps longer topics that start
    // the same from being counted.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sub.count(QStringLiteral("dpm/m1/state ")) == 2; }, 10000));
    QStringList times;
    for (const QString& l : sub.lines.filter(QStringLiteral("dpm/m1/state "))) {
        const QString payload = l.mid(l.indexOf(QLatin1Char(' ')) + 1);
        // Searched in the raw text before any parsing: under the decimal comma a wrongly formatted
        // value would read 231,2622.
        EXPECT_TRUE(payload.contains(QStringLiteral("\"voltage_a\":231.2622")))
            << payload.toStdString();
        times << QJsonDocument::fromJson(payload.toUtf8())
                     .object()[QStringLiteral("time")]
                     .toString();
    }
    EXPECT_EQ(times, QStringList({"2026-01-02T03:04:05.678Z", "2026-01-02T03:04:06.678Z"}))
        << "a replayed state carries the time it was polled";
    EXPECT_TRUE(sub.wait_for(QStringLiteral("dpm/m2/state")));

    const auto kept = retained(port);
    EXPECT_EQ(kept.count(QStringLiteral("dpm/m1/state")), 0u) << "states are not retained";
    EXPECT_EQ(kept.at(QStringLiteral("dpm/agent/site/availability")), QStringLiteral("online"));
}

// The library would queue what it is given while its connection is being
// made: a peer that takes the connection and never answers.
TEST_F(MqttOutputTest, NothingIsHandedToTheLibraryUntilTheBrokerAnswers) {
    // Takes the broker's place on the port. The kernel completes the TCP connection, but no MQTT
    // answer ever follows.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, port));
    auto out = output(config(), log);
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, 10000));
    EXPECT_FALSE(await(out->deliver(polls(QStringLiteral("m1"), 5))));
    out->announce(identity(QStringLiteral("m1"), 1));
    out->set_available(QStringLiteral("m1"), true);
    EXPECT_EQ(out->messages_in_flight(), 0);
    // One discovery config for each sensor plus the meter's availability; the five refused states
    // are not among them.
    EXPECT_EQ(out->retained_due(), kSensors + 1) << "the meter's retained picture waits";

    // The peer goes, a broker comes: the retained picture goes out, states are taken.
    delete silent.nextPendingConnection();
    // The port has to be free again before the broker can listen on it.
    silent.close();
    ASSERT_TRUE(start_broker());
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->connected(); }, 20000));
    EXPECT_TRUE(await(out->deliver(polls(QStringLiteral("m1"), 2))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return settled(*out); }, 10000));
}

TEST_F(MqttOutputTest, ABrokerThatStopsAnsweringHoldsOneBatchAndGetsItAfterwards) {
    ASSERT_TRUE(start_broker());
    auto out = connected_output();
    // 300 ms is the 0.3 s that the log line below names.
    out->set_ack_timeout_ms(300);
    // Retained messages count as in flight too, so they must be through before the pause or the
    // count of 5 below would not be the batch alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*out); }, 10000));
    // The process is frozen, not ended, so the TCP connection stays up and what is tested is a
    // missing acknowledgement, not a lost connection.
    broker->pause();
    EXPECT_FALSE(await(out->deliver(polls(QStringLiteral("m1"), 5))));
    // deliver() gave up waiting, yet the five messages stay with the library: a false result here
    // does not mean that nothing was sent.
    EXPECT_EQ(out->messages_in_flight(), 5);
    EXPECT_FALSE(await(out->deliver(polls(QStringLiteral("m1"), 5))))
        << "no second batch while the first is unacknowledged";
    EXPECT_EQ(out->messages_in_flight(), 5);
    // Two deliveries have failed by now, but the log mentions it once.
    EXPECT_EQ(lines_with(log, QStringLiteral("acknowledged no state within 0.3 s")), 1);

    broker->resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return out->messages_in_flight() == 0; }, 15000));
    // Five and not ten: the second batch was refused before any of it reached the library.
    EXPECT_EQ(out->states_acknowledged(), 5) << "the library sent the first batch to the end";
    EXPECT_TRUE(await(out->deliver(polls(QStringLiteral("m1"), 5))));
}

// A broker's max_packet_size against a state's packet (1,371 bytes) and a
// discovery config's (440 to 520).
struct SizeCase {
    const char* name;
    // Turns the state's packet size, known only at run time, into the broker's limit. With 1,371
    // bytes the cases give 1371, 1370, 1369 and 400, the last below the smallest discovery config
    // as well.
    long long (*limit)(long long state);
    bool state_taken;
    bool discovery_taken;
};

class MqttOutputSizes : public MqttOutputTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(MqttOutputSizes, AMessageLargerThanTheBrokerTakesIsLeftOutAndSaidOnce) {
    const SizeCase& c = GetParam();
    const long long limit = c.limit(state_size(poll(QStringLiteral("m1"))));
    ASSERT_TRUE(start_broker(QStringLiteral("max_packet_size %1\n").arg(limit)));
    Subscriber sub(port);
    auto out = connected_output();
    out->announce(identity(QStringLiteral("m1"), 1));
    out->set_available(QStringLiteral("m1"), true);

    // Two rounds of three states make the six expected below, either all acknowledged or all
    // dropped. The second round also shows that the log line is not repeated for a later batch.
    for (int round = 0; round < 2; ++round)
        EXPECT_TRUE(await(out->deliver(polls(QStringLiteral("m1"), 3))))
            << "a batch too large for the broker is dealt with, not offered forever";
    EXPECT_EQ(out->states_acknowledged(), c.state_taken ? 6 : 0);
    EXPECT_EQ(out->states_dropped(), c.state_taken ? 0 : 6);
    const QString state_line = QStringLiteral("at most %1 bytes (its max_packet_size), and a "
                                              "state of m1 is %2: states this large are dropped")
                                   .arg(limit)
                                   .arg(state_size(poll(QStringLiteral("m1"))));
    EXPECT_EQ(lines_with(log, state_line), c.state_taken ? 0 : 1) << log.join('\n').toStdString();

    // Retained messages that are too large must leave the queue as well, or this wait would run
    // out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*out); }, 10000));
    EXPECT_EQ(lines_with(log, QStringLiteral("as is every retained message this large")),
              c.discovery_taken ? 0 : 1)
        << log.join('\n').toStdString();
    // The availability message is small enough for each of the limits, even 400 bytes, so it
    // arrives although the discovery configs may not.
    EXPECT_EQ(sub.wait_for(QStringLiteral("dpm/m1/availability")), QStringLiteral("online"));
    EXPECT_EQ(retained(port).count(QStringLiteral("homeassistant/sensor/dpm_m1/voltage_a/config")),
              c.discovery_taken ? 1u : 0u);
    EXPECT_EQ(out->connected(), true) << "the broker had no reason to drop the connection";
}

// The last argument names each test after its case; GoogleTest requires these names to be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Limits, MqttOutputSizes,
    ::testing::Values(
        SizeCase{"ExactlyAState", [](long long state) { return state; }, true, true},
        // libmosquitto 2.0.11 passes this one and then aborts the program.
        // The whole packet counts: mosquitto 2.0.11 leaves its first byte
        // out and would take it.
        SizeCase{"OneByteLessThanAState", [](long long state) { return state - 1; }, false, true},
        // libmosquitto 2.0.11 lets this one through its first check and
        // aborts the program at its second.
        SizeCase{"TwoBytesLessThanAState", [](long long state) { return state - 2; }, false, true},
        SizeCase{"LessThanADiscoveryConfig", [](long long) { return 400LL; }, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MqttOutputTest, RetainedMessagesGoOutPacedAndAReconnectSendsDiscoveryOnlyAfterOneThatHeld) {
    ASSERT_TRUE(start_broker());
    auto out = connected_output();
    constexpr int kMeters = 20;
    for (int m = 0; m < kMeters; ++m) {
        out->announce(identity(QStringLiteral("m%1").arg(m), m + 1));
        out->set_available(QStringLiteral("m%1").arg(m), true);
    }
    EXPECT_EQ(out->messages_in_flight(), MqttOutput::kRetainedWindow);
    // The 20 meters owe 20 × (kSensors + 1) messages. Taking off a full window still leaves 20
    // more than the bound, one availability for each meter.
    EXPECT_GT(out->retained_due(), kMeters * kSensors - MqttOutput::kRetainedWindow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*out); }, 30000));

    // Counts discovery configs only, as availability lives under dpm/. With every meter announced
    // that is 20 × kSensors.
    auto configs = [](const std::map<QString, QString>& kept) {
        int n = 0;
        for (const auto& [topic, payload] : kept)
            n += topic.startsWith(QLatin1String("homeassistant/")) ? 1 : 0;
        return n;
    };
    // The connection held: a restarted broker, which lost its retained
    // messages, gets the whole discovery again.
    QTest::qWait(ConnectionReport::kHoldMs + 500);
    broker->stop();
    ASSERT_TRUE(broker->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->connected() && settled(*out); }, 30000));
    EXPECT_EQ(configs(retained(port)), kMeters * kSensors);

    // This one is dropped at once: after it, availability again, discovery not.
    broker->stop();
    ASSERT_TRUE(broker->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->connected() && settled(*out); }, 30000));
    const auto kept = retained(port);
    EXPECT_EQ(configs(kept), 0);
    EXPECT_EQ(kept.at(QStringLiteral("dpm/m7/availability")), QStringLiteral("online"));
    EXPECT_EQ(kept.at(QStringLiteral("dpm/agent/site/availability")), QStringLiteral("online"));
}

TEST_F(MqttOutputTest, AForgottenMeterLeavesNoRetainedTopicBehind) {
    ASSERT_TRUE(start_broker());
    auto out = connected_output();
    // Both meters have address 1, so only the name can tell their topics apart when one is
    // forgotten.
    for (const char* name : {"gone", "kept"}) {
        out->announce(identity(QString::fromLatin1(name), 1));
        out->set_available(QString::fromLatin1(name), true);
    }
    // Never identified, so never announced: its availability still shows.
    out->set_available(QStringLiteral("silent"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*out); }, 10000));
    // Must be subscribed, and have received the configs, before the meter is forgotten: the empty
    // message that clears a retained topic reaches current subscribers only, while a later one
    // gets nothing for it.
    Subscriber watching(port);
    ASSERT_TRUE(
        watching.wait_for(QStringLiteral("homeassistant/sensor/dpm_gone/energy_total/config")));

    out->forget(QStringLiteral("gone"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*out); }, 10000));
    // last() is empty-handed for a topic never seen and holds an empty string for a cleared one,
    // so this comparison passes only if the clearing message really came.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return watching.last(QStringLiteral("dpm/gone/availability")) == QString(); },
        10000));
    EXPECT_EQ(watching.last(QStringLiteral("homeassistant/sensor/dpm_gone/voltage_a/config")),
              QString())
        << "cleared with an empty retained message";

    int gone = 0, kept = 0;
    const auto held = retained(port);
    EXPECT_EQ(held.at(QStringLiteral("dpm/silent/availability")), QStringLiteral("offline"));
    for (const auto& [topic, payload] : held) {
        // Matches the name in both forms, dpm/gone and dpm_gone, so availability and discovery
        // topics are both covered.
        gone += topic.contains(QLatin1String("gone")) ? 1 : 0;
        kept += topic.contains(QLatin1String("kept")) ? 1 : 0;
    }
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(kept, kSensors + 1);

    // Announced again under its old name: its device comes back.
    out->announce(identity(QStringLiteral("gone"), 1));
    EXPECT_TRUE(watching.wait_for(QStringLiteral("homeassistant/sensor/dpm_gone/voltage_a/config"),
                                  10000, [](const QString& p) { return !p.isEmpty(); }));
}

// A connection that cannot be made is said once, however often it is tried.
struct RefusalCase {
    const char* name;
    const char* host;
    bool broker; // with a broker that lets in only "agent" with its password
    // The expected log line, in which %1 stands for the test's port; a case without it is left as
    // it is.
    const char* line;
};

class MqttOutputRefusals : public MqttOutputTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MqttOutputRefusals, IsLoggedOnceAcrossItsRetries) {
    const RefusalCase& c = GetParam();
    MqttConfig cfg = config();
    cfg.host = QString::fromLatin1(c.host);
    if (c.broker) {
        const QString users = dir.filePath(QStringLiteral("users"));
        // Writes a password file in which "agent" has the password "right"; the output is given
        // another one below, so the user exists and only the password fails.
        ASSERT_EQ(QProcess::execute(QStringLiteral("mosquitto_passwd"),
                                    {"-b", "-c", users, "agent", "right"}),
                  0);
        broker = std::make_unique<Broker>(
            dir.path(), port,
            QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(users));
        ASSERT_TRUE(broker->start());
        cfg.username = QStringLiteral("agent");
        cfg.password_file = dir.filePath(QStringLiteral("password"));
        // The file is closed at the end of this block, which puts its content on disk before the
        // output is started with it.
        QFile f(cfg.password_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("wrong\n");
    }
    auto out = output(cfg, log);
    // Three ended attempts are awaited because a single one could not show whether a retry repeats
    // the line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->connections_ended() >= 3; }, 20000));
    const QString line =
        QString::fromLatin1(c.line).replace(QLatin1String("%1"), QString::number(port));
    EXPECT_EQ(lines_with(log, line), 1) << log.join('\n').toStdString();
    // The expected line is also the only one, so no other message about the same failure slips in
    // beside it.
    EXPECT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_FALSE(await(out->deliver(polls(QStringLiteral("m1"), 1))));
}

// Names under .invalid are reserved never to resolve, so the last case fails at the lookup
// wherever the test runs.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, MqttOutputRefusals,
    ::testing::Values(
        RefusalCase{"BadPassword", "127.0.0.1", true,
                    "MQTT: the broker at 127.0.0.1:%1 refuses the agent: Not authorized (code "
                    "0x87); check username and password_file"},
        RefusalCase{"NoBroker", "127.0.0.1", false,
                    "MQTT: nothing accepts connections at 127.0.0.1:%1 (is the broker running?)"},
        RefusalCase{"UnknownHost", "no-such-host.invalid", false,
                    "MQTT: cannot find the broker's host no-such-host.invalid"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MqttOutputTest, TwoAgentsOfOneNameAreNamedAsTheCauseOnce) {
    ASSERT_TRUE(start_broker());
    // A log for each agent, as the limit of one mention holds for each of them and not for the two
    // together.
    QStringList other_log;
    auto one = output(config(), log);
    auto other = output(config(), other_log);
    const QString cause = QStringLiteral("two agents with the same name \"site\"");
    // Either agent may be the one that recognises the cause, so the two logs are added up.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return lines_with(log, cause) + lines_with(other_log, cause) > 0; }, 30000))
        << log.join('\n').toStdString();
    // The broker goes on handing the session from one to the other.
    const int ended = one->connections_ended() + other->connections_ended();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return one->connections_ended() + other->connections_ended() >= ended + 3; }, 60000));
    EXPECT_LE(lines_with(log, cause), 1) << log.join('\n').toStdString();
    EXPECT_LE(lines_with(other_log, cause), 1) << other_log.join('\n').toStdString();
    EXPECT_LE(log.size(), 4) << "connected and lost are not said on every drop\n"
                             << log.join('\n').toStdString();
}

TEST_F(MqttOutputTest, ABrokerRestartIsSaidAsLostThenConnectedOnce) {
    ASSERT_TRUE(start_broker());
    auto out = connected_output();
    // Lets the connection last longer than the hold time, so that its end is reported as the loss
    // of a working connection.
    QTest::qWait(ConnectionReport::kHoldMs + 500);
    broker->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !out->connected(); }, 10000));
    QTest::qWait(1500); // a few attempts find nothing
    ASSERT_TRUE(broker->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->connected(); }, 30000));
    const QString where = QStringLiteral("127.0.0.1:%1").arg(port);
    // Once for the first connection and once for the one after the restart.
    EXPECT_EQ(lines_with(log, QStringLiteral("MQTT: connected to ") + where), 2)
        << log.join('\n').toStdString();
    EXPECT_EQ(lines_with(log, QStringLiteral("MQTT: connection lost to ") + where), 1)
        << log.join('\n').toStdString();
    EXPECT_LE(lines_with(log, QStringLiteral("nothing accepts connections")), 1);
    // ...and stopped cleanly, "offline" is what the broker keeps.
    await(out->stop());
    // A new subscriber receives what the broker retains, which shows the stored availability and
    // not just a message passing by.
    Subscriber after(port);
    EXPECT_EQ(after.wait_for(QStringLiteral("dpm/agent/site/availability")),
              QStringLiteral("offline"));
}

} // namespace
} // namespace dpm::agent
