// dpm-cli records: the download without the window, streamed to a file that
// survives an interruption and is continued by --resume.

#include "cli/cli_process.h"
#include "support/xlsx_reader.h"

#include <QFile>
#include <QJsonObject>

using dpm::test::run;

namespace {

class CliRecords : public dpm::test::MeterProcessTest {
protected:
    QStringList extra_meter_args() const override { return extra; }
    QStringList extra{"--records", "40"};
    QStringList records(const QString& meter, const QStringList& more) const {
        return QStringList{"--device", meter, "--baud", "115200", "records"} + more;
    }
    static QByteArray content(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(CliRecords, InterruptedAndResumedFileEqualsAnUninterruptedOne) {
    const QString cli = QStringLiteral(DPM_CLI_BIN);
    for (const char* format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        const bool json = QByteArray(format) == "json";
        QStringList more = json ? QStringList{"--json"} : QStringList{};
        const QString full = dir.filePath(QStringLiteral("full.") + format);
        const auto whole = run(cli, records(link, more + QStringList{"--out", full}));
        ASSERT_EQ(whole.code, 0) << whole.err.toStdString();
        const QByteArray expected = content(full);
        EXPECT_EQ(expected.count('\n'), json ? 40 : 1 + 4 * 40);

        // A second meter garbles the sixth block three times: the download ends early.
        const QString broken_link = dir.filePath(QStringLiteral("broken"));
        QProcess broken;
        broken.start(QStringLiteral(DPM_METER_BIN), {"--pty", broken_link, "--frozen", "--records",
                                                     "40", "--fault", "crc@10,11,12"});
        ASSERT_TRUE(broken.waitForReadyRead(5000));
        const QString part = dir.filePath(QStringLiteral("part.") + format);
        const auto cut = run(cli, records(broken_link, more + QStringList{"--out", part}));
        broken.terminate();
        broken.waitForFinished(3000);
        EXPECT_EQ(cut.code, 1);
        EXPECT_TRUE(cut.err.contains(QStringLiteral("召测数据记录，失败！")));
        EXPECT_EQ(content(part).count('\n'), json ? 15 : 1 + 4 * 15) << "nothing received is lost";

        const auto resumed = run(cli, records(link, more + QStringList{"--out", part, "--resume"}));
        EXPECT_EQ(resumed.code, 0) << resumed.err.toStdString();
        EXPECT_TRUE(resumed.err.contains(QStringLiteral("resuming after record 15")));
        EXPECT_EQ(content(part), expected);
    }
}

TEST_F(CliRecords, LongEstimateIsPrintedAndTheDownloadGoesOn) {
    // 40 x 424 bytes at 1200 baud: about 141 s.
    const auto r =
        run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "--baud", "1200", "records"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("通讯将耗时：约2.35分钟,确定吗？")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("召测数据：40条")));
}

TEST_F(CliRecords, WorkbookHoldsFourRowsARecord) {
    const QString xlsx = dir.filePath(QStringLiteral("r.xlsx"));
    const auto r = run(QStringLiteral(DPM_CLI_BIN), records(link, {"--xlsx", xlsx}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QString error;
    const QJsonArray sheets = dpm::test::read_xlsx(xlsx, 160, &error);
    ASSERT_EQ(sheets.size(), 1) << error.toStdString();
    const QJsonArray rows = sheets[0].toObject()["rows"].toArray();
    ASSERT_EQ(rows.size(), 160);
    EXPECT_EQ(rows[0].toArray()[0].toArray()[0].toString(), QStringLiteral("A"));
    EXPECT_EQ(rows[3].toArray()[0].toArray()[0].toString(), QStringLiteral("Σ"));
    EXPECT_TRUE(rows[0].toArray()[1].toArray()[0].isDouble());
    EXPECT_EQ(rows[0].toArray()[1].toArray()[1].toString(), QStringLiteral("0.000"));
}

} // namespace
