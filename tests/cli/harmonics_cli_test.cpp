// dpm-cli harmonics: the window's acquisition without the window.

#include "cli/cli_process.h"
#include "support/xlsx_reader.h"

#include <QJsonDocument>
#include <QJsonObject>

using dpm::test::run;

namespace {

class CliHarmonics : public dpm::test::MeterProcessTest {
protected:
    QStringList extra_meter_args() const override { return extra; }
    // Read through extra_meter_args when SetUp starts the meter, so a change takes effect at the
    // next SetUp and not on a running meter.
    QStringList extra;
    QStringList harmonics(const QStringList& more) const {
        return QStringList{"--device", link, "harmonics"} + more;
    }
};

TEST_F(CliHarmonics, CsvJsonAndWorkbookOfTheSameAcquisition) {
    const auto csv = run(QStringLiteral(DPM_CLI_BIN), harmonics({}));
    ASSERT_EQ(csv.code, 0) << csv.err.toStdString();
    const QStringList lines = csv.out.trimmed().split(QLatin1Char('\n'));
    // A heading, then one row each for phases A, B and C; hence p + 1 below, and lines[2] for
    // phase B.
    ASSERT_EQ(lines.size(), 4);
    // 364 columns: eight leading ones, then 100 and 256, which are twice the 50 harmonics and 128
    // wave points the JSON holds for one quantity.
    EXPECT_EQ(lines[0].split(QLatin1Char(',')).size(), 8 + 100 + 256);
    for (int p = 0; p < 3; ++p) {
        const QStringList f = lines[p + 1].split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 8 + 100 + 256);
        EXPECT_EQ(f[0], QString(QChar(u'A' + p)));
        EXPECT_EQ(f[1], QStringLiteral("IEC"));
        EXPECT_EQ(f[8], QStringLiteral("100.00")) << "fundamental in percent";
    }
    EXPECT_TRUE(csv.err.contains(QStringLiteral("召测波形曲线:成功!")));

    const QString xlsx = dir.filePath(QStringLiteral("h.xlsx"));
    const auto json =
        run(QStringLiteral(DPM_CLI_BIN), harmonics({"--phase", "B", "--json", "--xlsx", xlsx}));
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    const QStringList objects = json.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(objects.size(), 1) << "only phase B printed";
    const QJsonObject b = QJsonDocument::fromJson(objects[0].toUtf8()).object();
    EXPECT_EQ(b["phase"].toString(), QStringLiteral("B"));
    EXPECT_EQ(b["voltage_wave"].toArray().size(), 128);
    EXPECT_EQ(b["current_harmonics"].toArray().size(), 50);
    EXPECT_EQ(b["u"].toString(), lines[2].split(QLatin1Char(','))[4]) << "frozen meter";
    QString error;
    EXPECT_EQ(dpm::test::read_xlsx(xlsx, 3, &error).size(), 3) << error.toStdString();
}

TEST_F(CliHarmonics, FailureSaysTheWindowsMessageItsReasonAndExitsOne) {
    const struct {
        const char* fault;
        const char* says;
    } cases[] = {
        {"silent@1", "锁定0页数据失败！\ndpm-cli: 仪表无回复"},
        // Phase A's header block: three silent attempts.
        {"silent@4,5,6", "召测谐波、波形数据:失败!\ndpm-cli: 仪表无回复"},
    };
    for (const auto& c : cases) {
        // A meter without a fault is already running from the framework's SetUp. It has to be
        // stopped first because the new one takes the same link, and extra has to be set before
        // SetUp reads it. A new process for each case also counts its requests afresh, which the
        // numbers after silent@ rely on. The framework's own TearDown stops the last meter.
        extra = {"--fault", QString::fromLatin1(c.fault)};
        TearDown();
        SetUp();
        const auto r = run(QStringLiteral(DPM_CLI_BIN), harmonics({}));
        EXPECT_EQ(r.code, 1) << c.fault;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // A failed acquisition prints no rows, not even when the failure comes after the first
        // requests were answered, as in the second case.
        EXPECT_TRUE(r.out.isEmpty());
    }
}

} // namespace
