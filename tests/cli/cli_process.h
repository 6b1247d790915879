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

inline Run run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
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

} // namespace dpm::test
