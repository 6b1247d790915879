#pragma once
// dpm-meter started with options it must refuse: it ends with status 2 and
// says why on stderr.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace dpm::test {

inline void expect_meter_refuses(const QTemporaryDir& dir, const QStringList& args,
                                 const char* says) {
    QProcess meter;
    meter.start(QStringLiteral(DPM_METER_BIN),
                QStringList{QStringLiteral("--pty"), dir.filePath(QStringLiteral("line"))} + args);
    ASSERT_TRUE(meter.waitForFinished(5000)) << args.join(' ').toStdString();
    EXPECT_EQ(meter.exitCode(), 2) << args.join(' ').toStdString();
    const QByteArray err = meter.readAllStandardError();
    EXPECT_TRUE(err.contains(says)) << args.join(' ').toStdString() << ": " << err.toStdString();
}

} // namespace dpm::test
