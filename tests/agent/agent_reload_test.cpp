// dpm-agent as a process outlives its reloads: a configuration it cannot
// run is refused before the running agent goes (an address this host does
// not have, a password or CA file missing or a FIFO), one whose agent then
// cannot start (its port taken meanwhile) brings the agent before back, and
// a SIGHUP while it is still starting is taken as a reload. In each case it
// answers /metrics afterwards and ends with 0 on SIGTERM. A good reload
// against a real broker: a new interval leaves the agent online and its
// counts going on, a meter renamed leaves no retained message of its old name.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "agent/mosquitto_fixture.h"
#include "agent/mqtt_messages.h"
#include "support/agent_process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

quint16 free_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The first line of the answer to GET /metrics ("" when nobody answers).
QByteArray status_of_metrics(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(2000)) return {};
    s.write("GET /metrics HTTP/1.1\r\nHost: localhost\r\n\r\n");
    QByteArray reply;
    while (s.waitForReadyRead(2000))
        reply += s.readAll();
    return reply.left(reply.indexOf("\r\n"));
}

bool answers(quint16 port) {
    return status_of_metrics(port) == "HTTP/1.1 200 OK";
}

// The meter's dpm_meter_polls_total (-1 when nobody answers).
double polls_of(quint16 port, const char* meter) {
    const QByteArray series = QByteArray("dpm_meter_polls_total{meter=\"") + meter + "\"} ";
    for (const QByteArray& line : dpm::test::http_get(port, "/metrics").split('\n'))
        if (line.startsWith(series)) return line.mid(series.size()).toDouble();
    return -1;
}

// The meter's retained discovery configs that have a payload.
int discovery_configs(const std::map<QString, QString>& retained, const QString& meter) {
    const QString prefix = QStringLiteral("homeassistant/sensor/dpm_") + meter + QLatin1Char('/');
    return static_cast<int>(std::count_if(retained.begin(), retained.end(), [&](const auto& m) {
        return m.first.startsWith(prefix) && !m.second.isEmpty();
    }));
}

// Whether the process catches SIGHUP yet (its handler is in place).
bool catches_hangup_now(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGHUP - 1)) & 1;
    return false;
}

// Looked at without pause, so the signal follows the handler's arrival by
// microseconds, not by an event loop's turn.
bool caught_hangup_within(qint64 pid, int ms) {
    QElapsedTimer t;
    t.start();
    while (!catches_hangup_now(pid))
        if (t.elapsed() > ms) return false;
    return true;
}

class AgentReload : public ::testing::Test {
protected:
    void SetUp() override {
        bus = dir.filePath(QStringLiteral("bus"));
        meter.start(QStringLiteral(DPM_METER_BIN), {"--pty", bus, "--frozen"});
        ASSERT_TRUE(meter.waitForReadyRead(5000));
        config = dir.filePath(QStringLiteral("agent.toml"));
        QObject::connect(&agent, &QProcess::readyReadStandardError,
                         [this] { log += QString::fromUtf8(agent.readAllStandardError()); });
    }
    void TearDown() override {
        agent.kill();
        agent.waitForFinished(3000);
        meter.terminate();
        meter.waitForFinished(3000);
    }
    QByteArray config_text(quint16 port, const QByteArray& more = {}) const {
        return QStringLiteral("[[line]]\ndevice = \"%1\"\ninterval = 0.5\ntimeout = 200\n"
                              "[[line.meter]]\naddress = 1\n"
                              "[prometheus]\nlisten = \"127.0.0.1:%2\"\n")
                   .arg(bus)
                   .arg(port)
                   .toUtf8() +
               more;
    }
    // One named meter, published to the broker at `mqtt_port`.
    QByteArray mqtt_config_text(quint16 port, quint16 mqtt_port, const char* interval,
                                const char* meter) const {
        return QStringLiteral("[agent]\nname = \"site\"\n"
                              "[[line]]\ndevice = \"%1\"\ninterval = %2\ntimeout = 200\n"
                              "[[line.meter]]\naddress = 1\nname = \"%3\"\n"
                              "[mqtt]\nport = %4\n[prometheus]\nlisten = \"127.0.0.1:%5\"\n")
            .arg(bus, QLatin1String(interval), QLatin1String(meter))
            .arg(mqtt_port)
            .arg(port)
            .toUtf8();
    }
    void write_config(const QByteArray& text) {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    void start_agent() {
        log.clear();
        dpm::test::start_agent(agent, config);
        ASSERT_TRUE(agent.waitForStarted(5000));
    }
    bool logged(const QString& text, int ms = 10000) {
        return QTest::qWaitFor([&] { return log.contains(text); }, ms);
    }
    void hang_up() { ::kill(static_cast<pid_t>(agent.processId()), SIGHUP); }
    // SIGTERM: the agent ends, and with 0.
    void expect_clean_stop() {
        ::kill(static_cast<pid_t>(agent.processId()), SIGTERM);
        ASSERT_TRUE(agent.waitForFinished(10000));
        EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(agent.exitCode(), 0) << log.toStdString();
    }

    QTemporaryDir dir;
    QString bus, config, log;
    QProcess meter, agent;
};

TEST_F(AgentReload, AConfigurationThatCannotRunLeavesTheAgentAsItWas) {
    const QByteArray missing = dir.filePath(QStringLiteral("missing")).toUtf8();
    const QByteArray fifo = dir.filePath(QStringLiteral("password-fifo")).toUtf8();
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    QTcpServer other; // somebody else's socket on the port the new configuration wants
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    const quint16 old_port = free_port();
    const quint16 new_port = free_port();
    const struct {
        const char* name;
        QByteArray reload;
        QString said;
        quint16 answering, silent;
    } cases[] = {
        // The new endpoint is made before anything of the running agent goes.
        {"port taken", config_text(other.serverPort()),
         QStringLiteral("reload refused, going on as before"), old_port, other.serverPort()},
        {"address not local", config_text(old_port).replace("127.0.0.1:", "192.0.2.1:"),
         QStringLiteral("reload refused, going on as before: ") + config +
             QStringLiteral(": prometheus.listen: 192.0.2.1 is no address of this host"),
         old_port, 0},
        {"password file missing",
         config_text(new_port, "[mqtt]\npassword_file = \"" + missing + "\"\n"),
         QStringLiteral("reload refused, going on as before: ") + config +
             QStringLiteral(": mqtt.password_file: ") + missing,
         old_port, new_port},
        {"CA file missing", config_text(new_port, "[mqtt]\ntls_ca_file = \"" + missing + "\"\n"),
         QStringLiteral("reload refused, going on as before: ") + config +
             QStringLiteral(": mqtt.tls_ca_file: ") + missing,
         old_port, new_port},
        {"password file a FIFO",
         config_text(new_port, "[mqtt]\npassword_file = \"" + fifo + "\"\n"),
         QStringLiteral(": mqtt.password_file: ") + fifo +
             QStringLiteral(": a FIFO, not a regular file"),
         old_port, new_port},
        {"a good one", config_text(new_port), QStringLiteral("reloading: "), new_port, old_port},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_config(config_text(old_port));
        start_agent();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers(old_port); }, 10000)) << log.toStdString();
        write_config(c.reload);
        hang_up();
        EXPECT_TRUE(logged(c.said)) << log.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers(c.answering); }, 10000))
            << log.toStdString();
        if (c.silent) {
            EXPECT_FALSE(answers(c.silent));
        }
        EXPECT_EQ(agent.state(), QProcess::Running);
        expect_clean_stop();
    }
}

// The handlers are in place before the configuration is read and the agent
// starts: a SIGHUP from then on is kept and read once the loop runs (a
// reload of the same file), and a SIGTERM ends the agent with 0.
TEST_F(AgentReload, ASignalWhileStartingIsTakenNotFatal) {
    const quint16 port = free_port();
    write_config(config_text(port));
    for (const int delay_ms : {0, 0, 1, 2, 3, 5}) {
        SCOPED_TRACE(delay_ms);
        start_agent();
        const qint64 pid = agent.processId();
        ASSERT_TRUE(caught_hangup_within(pid, 10000));
        if (delay_ms > 0) QTest::qSleep(delay_ms);
        hang_up();
        EXPECT_TRUE(logged(QStringLiteral("reloading: "))) << log.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers(port); }, 10000)) << log.toStdString();
        EXPECT_EQ(agent.state(), QProcess::Running);
        expect_clean_stop();
    }
    // SIGTERM at the same moments ends it, with 0.
    for (const int delay_ms : {0, 2}) {
        SCOPED_TRACE(delay_ms);
        start_agent();
        const qint64 pid = agent.processId();
        ASSERT_TRUE(caught_hangup_within(pid, 10000));
        if (delay_ms > 0) QTest::qSleep(delay_ms);
        expect_clean_stop();
    }
}

// A gateway whose connection does not come up holds the first start for
// its time-out: a SIGHUP meanwhile waits for its turn, and is not lost.
TEST_F(AgentReload, ASignalWhileTheFirstStartWaitsOnAGatewayIsTakenAfterIt) {
    // A listener whose backlog is full: a further connection is never accepted.
    const int full = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    ASSERT_EQ(::getsockname(full, reinterpret_cast<sockaddr*>(&a), &length), 0);
    ASSERT_EQ(::listen(full, 0), 0);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 2; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, ntohs(a.sin_port));
        fillers.back()->waitForConnected(1000);
    }
    const quint16 port = free_port();
    write_config(QStringLiteral("[[line]]\ntcp = \"127.0.0.1:%1\"\n[[line.meter]]\naddress = 1\n"
                                "[prometheus]\nlisten = \"127.0.0.1:%2\"\n")
                     .arg(ntohs(a.sin_port))
                     .arg(port)
                     .toUtf8());
    start_agent();
    ASSERT_TRUE(logged(QStringLiteral("Prometheus: http")));
    hang_up();
    EXPECT_TRUE(logged(QStringLiteral("reloading: "))) << log.toStdString();
    EXPECT_TRUE(answers(port));
    expect_clean_stop();
    ::close(full);
}

// Only the line's interval changes: the MQTT output stays, so neither the
// agent nor the meter is said to be offline in between, and the meter's
// count of polls goes on from where it was.
TEST_F(AgentReload, ANewIntervalKeepsTheAgentOnlineAndTheCountsGoingOn) {
    const quint16 mqtt_port = free_port(), port = free_port();
    dpm::test::Broker broker(dir.path(), mqtt_port);
    ASSERT_TRUE(broker.start()) << "mosquitto did not come up";
    dpm::test::Subscriber sub(mqtt_port);
    write_config(mqtt_config_text(port, mqtt_port, "0.5", "m1"));
    start_agent();
    ASSERT_EQ(sub.wait_for(QStringLiteral("dpm/agent/site/availability")), QStringLiteral("online"))
        << log.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls_of(port, "m1") >= 5; }, 15000))
        << log.toStdString();
    const double before = polls_of(port, "m1");
    const qsizetype seen = sub.lines.size();

    write_config(mqtt_config_text(port, mqtt_port, "0.3", "m1"));
    hang_up();
    ASSERT_TRUE(logged(QStringLiteral("reloading: "))) << log.toStdString();
    // Read through the reload: never below the count before it.
    double lowest = before;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const double polls = polls_of(port, "m1");
            if (polls >= 0) lowest = std::min(lowest, polls);
            return polls >= before + 5;
        },
        15000))
        << log.toStdString();
    EXPECT_GE(lowest, before) << "the count started again";
    EXPECT_FALSE(log.contains(QStringLiteral("refused"))) << log.toStdString();
    const QStringList after = sub.lines.mid(seen);
    EXPECT_FALSE(after.contains(QStringLiteral("dpm/agent/site/availability offline")))
        << after.join(u'\n').toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral("dpm/m1/availability offline")))
        << after.join(u'\n').toStdString();
    expect_clean_stop();
}

// A meter renamed: the broker keeps no retained message of the old name
// (its availability and every discovery config are emptied), and holds the
// new name's in full.
TEST_F(AgentReload, AMeterRenamedLeavesNoRetainedMessageOfItsOldName) {
    const quint16 mqtt_port = free_port(), port = free_port();
    dpm::test::Broker broker(dir.path(), mqtt_port);
    ASSERT_TRUE(broker.start()) << "mosquitto did not come up";
    write_config(mqtt_config_text(port, mqtt_port, "0.5", "before"));
    start_agent();
    std::map<QString, QString> retained;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            retained = dpm::test::retained(mqtt_port);
            return discovery_configs(retained, QStringLiteral("before")) == dpm::agent::kSensors &&
                   retained[QStringLiteral("dpm/before/availability")] == QLatin1String("online");
        },
        30000))
        << log.toStdString();

    dpm::test::Subscriber sub(mqtt_port);
    write_config(mqtt_config_text(port, mqtt_port, "0.5", "after"));
    hang_up();
    ASSERT_TRUE(sub.wait_for(QStringLiteral("dpm/after/state"))) << log.toStdString();
    (void)QTest::qWaitFor( // checked below
        [&] {
            retained = dpm::test::retained(mqtt_port);
            return discovery_configs(retained, QStringLiteral("after")) == dpm::agent::kSensors &&
                   discovery_configs(retained, QStringLiteral("before")) == 0 &&
                   !retained.count(QStringLiteral("dpm/before/availability"));
        },
        30000);
    QStringList left;
    for (const auto& [topic, payload] : retained)
        if ((topic.startsWith(QLatin1String("homeassistant/sensor/dpm_before/")) ||
             topic == QLatin1String("dpm/before/availability")) &&
            !payload.isEmpty())
            left << topic;
    EXPECT_TRUE(left.isEmpty()) << left.join(u'\n').toStdString();
    EXPECT_EQ(discovery_configs(retained, QStringLiteral("after")), dpm::agent::kSensors);
    EXPECT_EQ(retained[QStringLiteral("dpm/after/availability")], QStringLiteral("online"));
    expect_clean_stop();
}

} // namespace
