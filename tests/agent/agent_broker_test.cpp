// dpm-agent as a process against a real mosquitto broker and the virtual
// meter bus: the state, availability and discovery messages a subscriber
// receives, the /metrics text promtool accepts, the last will when the agent
// is killed, the way back after the broker restarts, and "offline" on a
// clean stop.

#include "agent/mosquitto_fixture.h"
#include "agent/mqtt_connection_report.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/agent_process.h"

#include <csignal>
#include <functional>
#include <pwd.h>
#include <unistd.h>

namespace {

using dpm::test::Broker;
using dpm::test::free_port;
using dpm::test::http_get;
using dpm::test::Subscriber;

QJsonObject json(const std::optional<QString>& payload) {
    return payload ? QJsonDocument::fromJson(payload->toUtf8()).object() : QJsonObject();
}

// Each test gets its own folder, simulated meters, broker and pair of ports. SetUp writes the
// configuration but does not start the agent, so a test can subscribe first or change the file
// before the agent reads it.
class AgentBroker : public ::testing::Test {
protected:
    void SetUp() override {
        // This path is used three times: the simulator makes its pty there, the configuration
        // names it as the line's device, and /metrics shows it as the line label.
        const QString link = dir.filePath(QStringLiteral("bus"));
        // Only addresses 1 and 2 answer. The configuration also lists address 9, so the meter
        // "ghost" stays silent and must be reported as offline.
        meter.start(QStringLiteral(DPM_METER_BIN),
                    {"--pty", link, "--frozen", "--addresses", "1-2"});
        // The simulator's first output ends the wait, so the rest of the setup does not run ahead
        // of a process that has not come up.
        ASSERT_TRUE(meter.waitForReadyRead(5000));
        // Both ports are picked before the configuration is written, because it names them.
        mqtt_port = free_port();
        metrics_port = free_port();
        // The broker is held by the fixture, not by a test, so that it can be stopped and started
        // again on the port the configuration already names.
        broker = std::make_unique<Broker>(dir.path(), mqtt_port);
        ASSERT_TRUE(broker->start()) << "mosquitto did not come up";
        config = dir.filePath(QStringLiteral("agent.toml"));
        // QFile flushes and closes when it goes out of scope at the end of SetUp, which is before
        // any test starts the agent.
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each single arg() call fills the lowest marker still left, so the calls must keep the
        // order link, broker port, metrics port. The half-second interval keeps the tests' waits
        // short.
        f.write(QStringLiteral("[agent]\nname = \"site\"\n"
                               "[[line]]\ndevice = \"%1\"\ninterval = 0.5\ntimeout = 200\n"
                               "[[line.meter]]\naddress = 1\nname = \"m1\"\n"
                               "[[line.meter]]\naddress = 2\nname = \"m2\"\n"
                               "[[line.meter]]\naddress = 9\nname = \"ghost\"\n"
                               "[mqtt]\nport = %2\n"
                               "[prometheus]\nlisten = \"127.0.0.1:%3\"\n")
                    .arg(link)
                    .arg(mqtt_port)
                    .arg(metrics_port)
                    .toUtf8());
    }
    // Runs after a failed SetUp too, and after tests that ended the agent themselves; kill() on a
    // process that is not running does nothing. The agent goes first, then the meters it polls.
    void TearDown() override {
        agent.kill();
        agent.waitForFinished(3000);
        meter.terminate();
        meter.waitForFinished(3000);
    }
    // Forwards the agent's error output to the test's own, where it helps to explain a failure.
    // Text forwarded this way can no longer be read from the QProcess. The inner call needs its
    // namespace, since the plain name would find this member.
    void start_agent() {
        agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dpm::test::start_agent(agent, config);
        ASSERT_TRUE(agent.waitForStarted(5000));
    }

    // Members are destroyed in reverse order, so the folder declared first goes last, after the
    // broker and the processes that use files in it.
    QTemporaryDir dir;
    QProcess meter, agent;
    quint16 mqtt_port = 0, metrics_port = 0;
    std::unique_ptr<Broker> broker;
    QString config;
};

// Follows one agent from its first poll to its sudden death. The subscriber connects before the
// agent starts, so it also receives messages the broker does not retain.
TEST_F(AgentBroker, PublishesStatesAvailabilityAndDiscoveryAndLeavesItsLastWill) {
    Subscriber sub(mqtt_port);
    start_agent();
    const QJsonObject state = json(sub.wait_for(QStringLiteral("dpm/m1/state")));
    // The two bounds catch a wrong scale: 230 V published as 2300 or as 23 would fall outside 200
    // to 260.
    EXPECT_GT(state[QStringLiteral("voltage_a")].toDouble(), 200) << "volts, as the meter sends";
    EXPECT_LT(state[QStringLiteral("voltage_a")].toDouble(), 260);
    EXPECT_GT(state[QStringLiteral("energy_total")].toDouble(), 0);
    EXPECT_TRUE(QDateTime::fromString(state[QStringLiteral("time")].toString(), Qt::ISODateWithMs)
                    .isValid());
    EXPECT_EQ(sub.wait_for(QStringLiteral("dpm/agent/site/availability")),
              QStringLiteral("online"));
    EXPECT_EQ(sub.wait_for(QStringLiteral("dpm/m2/availability")), QStringLiteral("online"));
    EXPECT_EQ(sub.wait_for(QStringLiteral("dpm/ghost/availability")), QStringLiteral("offline"))
        << "a meter that does not answer shows as unavailable";

    // The topic is built from the discovery prefix, "sensor", "dpm_" with the meter's name, the
    // field and "config". The configuration sets no prefix, so this also shows the default one in
    // use.
    const QJsonObject voltage =
        json(sub.wait_for(QStringLiteral("homeassistant/sensor/dpm_m1/voltage_a/config")));
    EXPECT_EQ(voltage[QStringLiteral("device_class")].toString(), QStringLiteral("voltage"));
    EXPECT_EQ(voltage[QStringLiteral("state_class")].toString(), QStringLiteral("measurement"));
    EXPECT_EQ(voltage[QStringLiteral("unit_of_measurement")].toString(), QStringLiteral("V"));
    // The state topic and the template must fit the state message read above: same topic, same key
    // voltage_a. Otherwise Home Assistant would have an entity without a value.
    EXPECT_EQ(voltage[QStringLiteral("state_topic")].toString(), QStringLiteral("dpm/m1/state"));
    EXPECT_EQ(voltage[QStringLiteral("value_template")].toString(),
              QStringLiteral("{{ value_json.voltage_a }}"));
    EXPECT_EQ(voltage[QStringLiteral("device")][QStringLiteral("model")].toString(),
              QStringLiteral("DPM-3A"))
        << "the device carries the meter's identification";
    // Two availability topics were awaited above, the agent's and the meter's. Only the number of
    // entries is checked here, not their topics.
    EXPECT_EQ(voltage[QStringLiteral("availability")].toArray().size(), 2);
    const QJsonObject energy =
        json(sub.wait_for(QStringLiteral("homeassistant/sensor/dpm_m1/energy_total/config")));
    // Home Assistant treats total_increasing as a counter and takes a drop as the start of a new
    // cycle, which suits energy but not a voltage.
    EXPECT_EQ(energy[QStringLiteral("state_class")].toString(), QStringLiteral("total_increasing"));
    EXPECT_EQ(energy[QStringLiteral("unit_of_measurement")].toString(), QStringLiteral("Wh"));

    // /metrics, as Prometheus scrapes it, passes promtool's check.
    const QByteArray reply = http_get(metrics_port, "/metrics");
    ASSERT_TRUE(reply.startsWith("HTTP/1.1 200 OK")) << reply.left(200).toStdString();
    // The headers end at the first empty line; adding 4 skips its "\r\n\r\n". promtool must get
    // the body alone, as header lines are no metrics.
    const QByteArray body = reply.mid(reply.indexOf("\r\n\r\n") + 4);
    // A silent meter keeps its line in the output with the value 0 instead of vanishing, so a
    // query can tell "down" from "not configured".
    EXPECT_TRUE(body.contains("dpm_meter_up{meter=\"ghost\",line=\"" +
                              dir.filePath(QStringLiteral("bus")).toUtf8() +
                              "\",address=\"9\"} 0"));
    // The 2 is only the first digit of the value, so 230.1 matches and 23.0 does too; the finer
    // range check is the one on the state message.
    EXPECT_TRUE(body.contains("dpm_voltage_volts{meter=\"m1\",phase=\"a\"} 2"));
    EXPECT_TRUE(body.contains("dpm_line_requests_total{line="));
    QProcess promtool;
    promtool.start(QStringLiteral("promtool"), {"check", "metrics"});
    promtool.write(body);
    // promtool reads standard input to its end. Without closing the channel it would go on waiting
    // and the wait below would time out.
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(10000));
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAll().toStdString();
    EXPECT_TRUE(http_get(metrics_port, "/other").startsWith("HTTP/1.1 404"));

    // Killed: the broker publishes the agent's last will.
    ::kill(static_cast<pid_t>(agent.processId()), SIGKILL);
    // The topic has already carried "online", so the condition is needed to wait for the later
    // message. SIGKILL leaves the agent no chance to send anything, so "offline" can only come
    // from the broker.
    EXPECT_TRUE(sub.wait_for(QStringLiteral("dpm/agent/site/availability"), 10000,
                             [](const QString& p) { return p == QLatin1String("offline"); }));
}

// One agent process goes through all the steps: a broker restart, a refused configuration, an
// accepted one and a stop. The order matters, since each step relies on the agent having survived
// the one before.
TEST_F(AgentBroker,
       ComesBackAfterTheBrokerRestartsTakesANewConfigurationAndSaysOfflineWhenStopped) {
    start_agent();
    {
        // The inner block ends this subscriber before the broker is stopped. Its only task is to
        // show that the agent was publishing beforehand.
        Subscriber first(mqtt_port);
        ASSERT_TRUE(first.wait_for(QStringLiteral("dpm/m1/state")));
    }
    // A connection that held: the broker, which keeps no retained messages
    // over a restart, gets the discovery in full again.
    QTest::qWait(dpm::agent::ConnectionReport::kHoldMs + 500);
    broker->stop();
    // With an interval of 0.5 seconds, about three rounds of polls fall due while there is no
    // broker.
    QTest::qWait(1500); // polls go on meanwhile
    ASSERT_TRUE(broker->start());
    // A fresh subscriber on the restarted broker can only see what the agent has published since,
    // as nothing retained survived. The long first wait leaves room for the agent to reconnect.
    Subscriber after(mqtt_port);
    // The retained picture is published again, and new states follow.
    EXPECT_EQ(after.wait_for(QStringLiteral("dpm/agent/site/availability"), 40000),
              QStringLiteral("online"));
    EXPECT_TRUE(after.wait_for(QStringLiteral("homeassistant/sensor/dpm_m2/voltage_a/config")));
    EXPECT_TRUE(after.wait_for(QStringLiteral("dpm/m2/state")));
    EXPECT_EQ(agent.state(), QProcess::Running) << "the agent outlived the broker";

    // SIGHUP: a faulty configuration is refused and the agent goes on; a good one is taken.
    QFile file(config);
    // The accepted text is kept before the file is overwritten; the last reload uses it again with
    // one name changed.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    // The file closes when the lambda returns, so the text is complete on disk before the signal
    // tells the agent to read it.
    auto rewrite = [&](const QByteArray& text) {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // This is valid TOML but no valid configuration: the line has neither a device nor a gateway,
    // and no meter.
    rewrite("[[line]]\n");
    ::kill(static_cast<pid_t>(agent.processId()), SIGHUP);
    QTest::qWait(500);
    EXPECT_EQ(agent.state(), QProcess::Running) << "a faulty configuration stops nothing";
    // States of m1 received earlier would satisfy the check at once, so only lines from this index
    // on count. The space after the topic separates it from the payload.
    const int before = static_cast<int>(after.lines.size());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return after.lines.mid(before).filter(QStringLiteral("dpm/m1/state ")).size() > 0; },
        10000))
        << "polls go on";
    // replace() changes its object, so it works on a copy of the constant text. A state under the
    // new name proves that the agent took the file.
    rewrite(QByteArray(good).replace("name = \"m2\"", "name = \"second\""));
    ::kill(static_cast<pid_t>(agent.processId()), SIGHUP);
    EXPECT_TRUE(after.wait_for(QStringLiteral("dpm/second/state")));

    ::kill(static_cast<pid_t>(agent.processId()), SIGTERM);
    ASSERT_TRUE(agent.waitForFinished(10000));
    EXPECT_EQ(agent.exitCode(), 0);
    EXPECT_TRUE(after.wait_for(QStringLiteral("dpm/agent/site/availability"), 5000,
                               [](const QString& p) { return p == QLatin1String("offline"); }));
}

// A certificate authority and a server certificate for 127.0.0.1 made with openssl.
bool make_certificates(const QString& folder) {
    // A program that does not start, runs over 30 seconds or exits with an error gives false. The
    // working folder lets the arguments use bare file names.
    auto run = [&folder](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    // The certificate names the address itself as an alternative name, for the client to compare
    // with the host it connects to.
    QFile ext(QDir(folder).filePath(QStringLiteral("ext")));
    if (!ext.open(QIODevice::WriteOnly)) return false;
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    // The order is fixed: the authority first, then the server's key and request, then the
    // signing, which reads files from both. The first failure stops the chain. "-nodes" leaves the
    // keys without a passphrase, so nothing prompts.
    return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                "ca.crt", "-days", "2", "-subj", "/CN=test authority"}) &&
           run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                "server.csr", "-subj", "/CN=127.0.0.1"}) &&
           run({"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "ext"});
}

// A broker that speaks TLS only and lets in only its user: the agent checks
// the broker's certificate, logs in with the password of its password file,
// and that password appears in no message of the agent.
TEST_F(AgentBroker, LogsInOverTlsWithThePasswordOfItsFileAndNeverShowsIt) {
    ASSERT_TRUE(make_certificates(dir.path()));
    const QString secret = QStringLiteral("s3cret-Pa55");
    const QString users = dir.filePath(QStringLiteral("users"));
    // "-c" creates the file and "-b" takes the password from the command line, so the tool does
    // not ask for it.
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("mosquitto_passwd"), {"-b", "-c", users, "agent", secret}),
        0);
    // This broker runs beside the fixture's, which stays up without a login; hence the port of its
    // own.
    const quint16 port = free_port();
    const QDir d(dir.path());
    Broker closed(dir.path(), port,
                  QStringLiteral("allow_anonymous false\npassword_file %1\n"
                                 "cafile %2\ncertfile %3\nkeyfile %4\n")
                      .arg(users, d.filePath(QStringLiteral("ca.crt")),
                           d.filePath(QStringLiteral("server.crt")),
                           d.filePath(QStringLiteral("server.key"))));
    ASSERT_TRUE(closed.start());
    const QString password_file = dir.filePath(QStringLiteral("mqtt-password"));
    QFile p(password_file);
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    // The user was created without the line break, so the login works only if the agent leaves it
    // out of the password.
    p.write(secret.toUtf8() + "\n");
    p.close();
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    // The searched text must match what SetUp writes, character for character. If the two drift
    // apart nothing is replaced, the agent goes to the open broker and the wait for a state below
    // fails.
    text.replace(QStringLiteral("[mqtt]\nport = %1\n").arg(mqtt_port).toUtf8(),
                 QStringLiteral("[mqtt]\nport = %1\nusername = \"agent\"\npassword_file = \"%2\"\n"
                                "tls_ca_file = \"%3\"\n")
                     .arg(port)
                     .arg(password_file, d.filePath(QStringLiteral("ca.crt")))
                     .toUtf8());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();

    Subscriber sub(port, {"-u", "agent", "-P", secret, "--cafile", d.filePath("ca.crt")});
    // Called directly and not through the fixture's helper, which would forward the error output
    // and leave nothing to read below.
    dpm::test::start_agent(agent, config);
    EXPECT_TRUE(sub.wait_for(QStringLiteral("dpm/m1/state")));
    ::kill(static_cast<pid_t>(agent.processId()), SIGTERM);
    ASSERT_TRUE(agent.waitForFinished(10000));
    const QString said =
        QString::fromUtf8(agent.readAllStandardError() + agent.readAllStandardOutput());
    // This check gives the next one its worth: with no output at all, the search for the password
    // would succeed without proving anything.
    EXPECT_TRUE(said.contains(QStringLiteral("MQTT: connected"))) << said.toStdString();
    EXPECT_FALSE(said.contains(secret));
}

} // namespace
