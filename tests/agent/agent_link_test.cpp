// dpm-agent's lines as its log tells of them: a gateway in the other framing
// named with the `protocol` to write, and a serial port that does not take
// the RS-485 or low-latency mode named once while its meter is polled.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/agent_process.h"

namespace {

// A virtual meter process; its first line says where it serves.
class Meter {
public:
    explicit Meter(const QStringList& args) {
        process_.start(QStringLiteral(DPM_METER_BIN), args + QStringList{"--frozen"});
        EXPECT_TRUE(process_.waitForReadyRead(5000));
        first_line_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~Meter() {
        process_.terminate();
        process_.waitForFinished(3000);
    }
    QString first_line() const { return first_line_; }

private:
    QProcess process_;
    QString first_line_;
};

// Runs the agent on `config` until its log holds `wanted` (at once when
// empty) and `linger_ms` more, then stops it; the whole log.
QString log_until(const QString& folder, const QByteArray& config, const QString& wanted,
                  int linger_ms = 0) {
    const QString path = folder + QStringLiteral("/agent.toml");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(config + "[prometheus]\nlisten = \"\"\n");
    f.close();
    QProcess agent;
    dpm::test::start_agent(agent, path);
    QString log;
    EXPECT_TRUE(wanted.isEmpty() || QTest::qWaitFor(
                                        [&] {
                                            agent.waitForReadyRead(50);
                                            log += QString::fromUtf8(agent.readAllStandardError());
                                            return log.contains(wanted);
                                        },
                                        8000))
        << log.toStdString();
    QTest::qWait(linger_ms);
    agent.terminate();
    EXPECT_TRUE(agent.waitForFinished(5000));
    return log + QString::fromUtf8(agent.readAllStandardError());
}

// "N polls read, M states published" at the agent's stop; -1 without it.
int polls_read(const QString& log) {
    static const QRegularExpression line(QStringLiteral("(\\d+) polls read"));
    const auto m = line.match(log);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

TEST(AgentLines, AGatewayInTheOtherModeIsLoggedWithTheProtocolToWrite) {
    QTemporaryDir dir;
    const Meter gateway({"--tcp", "127.0.0.1:0", "--mbap"});
    const QByteArray at =
        gateway.first_line().section(QLatin1Char(' '), 1).toUtf8(); // modbus-tcp H:P
    const QByteArray line = "[[line]]\ntcp = \"" + at + "\"\ninterval = 0.2\n";
    const QByteArray meter = "[[line.meter]]\naddress = 1\n[agent]\nidentification = false\n";

    const QString wrong = log_until(dir.path(), line + meter, QStringLiteral("protocol"));
    EXPECT_TRUE(
        wrong.contains(QString::fromUtf8(at) +
                       QStringLiteral(" address 1: 网关似为Modbus TCP模式，请改用Modbus TCP连接（["
                                      "[line]] 中写 protocol = \"modbus-tcp\"）")))
        << wrong.toStdString();

    const QString right =
        log_until(dir.path(), line + "protocol = \"modbus-tcp\"\n" + meter, {}, 1500);
    EXPECT_FALSE(right.contains(QStringLiteral("网关似为"))) << right.toStdString();
    EXPECT_GT(polls_read(right), 0) << right.toStdString();
}

TEST(AgentLines, AModeTheSerialPortDoesNotTakeIsLoggedOnce) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    const Meter meter({"--pty", link});
    const QByteArray config = "[[line]]\ndevice = \"" + link.toUtf8() +
                              "\"\nrs485 = [1, 2]\nlow_latency = true\ninterval = 0.1\n"
                              "[[line.meter]]\naddress = 1\n[agent]\nidentification = false\n";
    // Polled for a second: each mode named once, and the meter read all the same.
    const QString log = log_until(dir.path(), config, QStringLiteral("低延迟模式"), 1000);
    EXPECT_EQ(log.count(QStringLiteral("不支持RS-485模式（")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("不支持低延迟模式（")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("串口") + link + QStringLiteral("不支持RS-485模式（")))
        << log.toStdString();
    EXPECT_GT(polls_read(log), 0) << log.toStdString();
}
