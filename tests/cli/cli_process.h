#pragma once
// dpm-cli run as a process against a dpm-meter process on a pseudo-terminal.

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace dpm::test {

struct Run {
    int code;
    QString out;
    QString err;
};

// A run that hangs or crashes fails the test (its code is -1), whatever it printed.
inline Run run(const QString& program, const QStringList& args, int timeout_ms = 20000) {
    QProcess p;
    p.start(program, args);
    const bool finished = p.waitForFinished(timeout_ms);
    if (!finished) {
        p.kill();
        p.waitForFinished(3000);
    }
    Run r{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
    if (!finished || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString() << ' ' << args.join(QLatin1Char(' ')).toStdString()
                      << (finished ? ": crashed" : ": did not finish") << "\n"
                      << r.err.toStdString();
        r.code = -1;
    }
    return r;
}

class MeterProcessTest : public ::testing::Test {
protected:
    virtual QStringList extra_meter_args() const { return {}; }
    void SetUp() override {
        link = dir.filePath(QStringLiteral("meter"));
        meter.start(QStringLiteral(DPM_METER_BIN),
                    QStringList{QStringLiteral("--pty"), link, QStringLiteral("--frozen")} +
                        extra_meter_args());
        ASSERT_TRUE(meter.waitForReadyRead(5000));
    }
    void TearDown() override {
        meter.terminate();
        meter.waitForFinished(3000);
    }
    QTemporaryDir dir;
    QString link;
    QProcess meter;
};

// A second virtual meter beside the fixture's, on its own pseudo-terminal.
class SecondMeter {
public:
    SecondMeter(const QString& link, const QStringList& extra) {
        meter_.start(QStringLiteral(DPM_METER_BIN),
                     QStringList{QStringLiteral("--pty"), link, QStringLiteral("--frozen")} +
                         extra);
        EXPECT_TRUE(meter_.waitForReadyRead(5000));
    }
    ~SecondMeter() {
        meter_.terminate();
        meter_.waitForFinished(3000);
    }

private:
    QProcess meter_;
};

// dpm-meter behind a gateway set to translate to Modbus TCP, on a free port.
class ModbusTcpGateway {
public:
    explicit ModbusTcpGateway(const QStringList& extra = {}) {
        meter_.start(QStringLiteral(DPM_METER_BIN),
                     QStringList{"--tcp", "127.0.0.1:0", "--mbap", "--frozen"} + extra);
        EXPECT_TRUE(meter_.waitForReadyRead(5000));
        // "modbus-tcp 127.0.0.1:PORT"
        const QString line = QString::fromUtf8(meter_.readLine()).trimmed();
        address_ = line.section(QLatin1Char(' '), 1);
    }
    ~ModbusTcpGateway() {
        meter_.terminate();
        meter_.waitForFinished(3000);
    }
    QString address() const { return address_; }

private:
    QProcess meter_;
    QString address_;
};

} // namespace dpm::test
