// dpm-cli check against virtual meters wired wrongly: each installation fault
// is named with its exit status, a healthy meter passes, and JSON carries the
// same verdicts.

#include "cli/cli_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using dpm::test::run;

namespace {

struct Installed {
    const char* name;
    QStringList meter_args;
    int exit_code;
    const char* rule; // of the first verdict; nullptr: none
    const char* words;
};

} // namespace

TEST(CliCheck, EachWiringFaultIsNamedWithItsExitStatus) {
    const Installed cases[] = {
        {"healthy", {}, 0, nullptr, "接线检查（2次召测）：正常"},
        {"ct reversed on B",
         {"--wiring", "ct-reversed:B"},
         2,
         "ct-reversed",
         "B相电流互感器可能接反"},
        {"A and B swapped", {"--wiring", "swap:AB"}, 2, "phase-swap", "A相电压与电流可能不同相"},
        {"voltage lead of C lost",
         {"--wiring", "lost-voltage:C"},
         2,
         "lost-voltage",
         "C相电压线可能断开"},
        {"frequency 49.2 Hz", {"--frequency", "49.2"}, 1, "frequency", "电压频率 49.2"},
    };
    QTemporaryDir dir;
    for (const Installed& c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = dir.filePath(QStringLiteral("meter"));
        dpm::test::SecondMeter meter(link, c.meter_args);
        const auto text =
            run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "check", "--count", "2"});
        EXPECT_EQ(text.code, c.exit_code) << text.err.toStdString();
        EXPECT_TRUE(text.out.contains(QString::fromUtf8(c.words))) << text.out.toStdString();

        const auto json = run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "check", "--json"});
        EXPECT_EQ(json.code, c.exit_code);
        const QJsonObject result = QJsonDocument::fromJson(json.out.toUtf8()).object();
        const QJsonArray verdicts = result[QStringLiteral("verdicts")].toArray();
        if (!c.rule) {
            EXPECT_EQ(result[QStringLiteral("result")].toString(), QStringLiteral("good"));
            EXPECT_TRUE(verdicts.isEmpty()) << json.out.toStdString();
            continue;
        }
        ASSERT_FALSE(verdicts.isEmpty()) << json.out.toStdString();
        EXPECT_EQ(verdicts[0][QStringLiteral("rule")].toString(), QString::fromLatin1(c.rule));
        EXPECT_EQ(result[QStringLiteral("result")].toString(),
                  c.exit_code == 2 ? QStringLiteral("fault") : QStringLiteral("warning"));
    }
}

TEST(CliCheck, NoMeterNoVerdict) {
    const auto r = run(QStringLiteral(DPM_CLI_BIN), {"--device", "/nonexistent/tty", "check"});
    EXPECT_EQ(r.code, 3) << "a check that read nothing is neither good nor a fault";
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("串口设备不存在"))) << r.err.toStdString();
}
