// dpm-cli check against virtual meters wired wrongly or on a poor supply:
// each installation fault and each power-quality breach is named with its
// exit status, a healthy meter passes (also at THD-U 8 %), and JSON carries
// the same verdicts and limits.

#include "cli/cli_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string_view>

using dpm::test::run;

namespace {

// One installation and what check must say of it, as text and as JSON, with the same exit status
// both times. In the table 0 is good, 1 a warning or a limit exceeded, 2 a fault.
struct Installed {
    const char* name;
    QStringList meter_args;
    int exit_code;
    const char* rule; // of the first verdict; nullptr: none
    const char* words;
    const char* breached = nullptr; // a power-quality row beyond its limit
    QStringList check_args = {};    // after "check"
};

// A row without a true "within" counts as breached. A result without a "quality" array gives an
// empty list, which looks like no breach; the caller's check of "result" tells the two apart.
QStringList breached_rows(const QJsonObject& result) {
    QStringList rows;
    for (const QJsonValue& row : result[QStringLiteral("quality")].toArray())
        if (!row[QStringLiteral("within")].toBool())
            rows << row[QStringLiteral("quantity")].toString();
    return rows;
}

} // namespace

TEST(CliCheck, EachFaultAndBreachIsNamedWithItsExitStatus) {
    const Installed cases[] = {
        {"healthy", {}, 0, nullptr, "接线检查（2次召测）：正常"},
        {"healthy at THD-U 8 %", {"--thd-u", "8"}, 0, nullptr, "合格"},
        {"THD-U 10 %",
         {"--thd-u", "10"},
         1,
         nullptr,
         "超限：A相电压总谐波畸变率 10.00 %",
         "A相电压总谐波畸变率"},
        {"unbalance 3 %",
         {"--unbalance", "3"},
         1,
         nullptr,
         "超限：电压不平衡度（幅值）",
         "电压不平衡度（幅值）"},
        {"ct reversed on B",
         {"--wiring", "ct-reversed:B"},
         2,
         "ct-reversed",
         "B相电流互感器可能接反"},
        {"A and B swapped", {"--wiring", "swap:AB"}, 2, "phase-swap", "A相电压与电流可能不同相"},
        {"ct reversed on B, A and C swapped: each named",
         {"--wiring", "ct-reversed:B", "--wiring", "swap:AC"},
         2,
         "phase-swap",
         "B相电流互感器可能接反"},
        {"voltage lead of C lost",
         {"--wiring", "lost-voltage:C"},
         2,
         "lost-voltage",
         "C相电压线可能断开"},
        {"frequency 49.2 Hz", {"--frequency", "49.2"}, 1, "frequency", "电压频率 49.2", "频率"},
        {"230 V on a 200 V supply",
         {},
         1,
         nullptr,
         "超限：A相电压",
         "A相电压",
         {"--nominal", "200"}},
    };
    QTemporaryDir dir;
    for (const Installed& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is the same for each case: the meter of the case before has gone out of scope
        // by now, also when its pass ended with continue.
        const QString link = dir.filePath(QStringLiteral("meter"));
        dpm::test::SecondMeter meter(link, c.meter_args);
        const auto text =
            run(QStringLiteral(DPM_CLI_BIN),
                QStringList{"--device", link, "check", "--count", "2"} + c.check_args);
        EXPECT_EQ(text.code, c.exit_code) << text.err.toStdString();
        EXPECT_TRUE(text.out.contains(QString::fromUtf8(c.words))) << text.out.toStdString();

        // Runs without --count, unlike the text run, whose two polls the healthy case looks for in
        // its words. The exit status has to be the same either way.
        const auto json = run(QStringLiteral(DPM_CLI_BIN),
                              QStringList{"--device", link, "check", "--json"} + c.check_args);
        EXPECT_EQ(json.code, c.exit_code);
        const QJsonObject result = QJsonDocument::fromJson(json.out.toUtf8()).object();
        const QJsonArray verdicts = result[QStringLiteral("verdicts")].toArray();
        // A named row has to be among the breached ones, though others may be there too. Without a
        // name none may be, except with the lost voltage lead, where breached rows are neither
        // asked for nor ruled out.
        if (c.breached)
            EXPECT_TRUE(breached_rows(result).contains(QString::fromUtf8(c.breached)))
                << json.out.toStdString();
        else if (c.rule == nullptr || std::string_view(c.rule) != "lost-voltage")
            EXPECT_TRUE(breached_rows(result).isEmpty()) << json.out.toStdString();
        // With no rule, a status of 1 comes from the quality rows alone: THD-U at 10 % gives
        // "warning" with an empty list of verdicts, so there is no first verdict to look at below.
        if (!c.rule) {
            EXPECT_EQ(result[QStringLiteral("result")].toString(),
                      c.exit_code ? QStringLiteral("warning") : QStringLiteral("good"));
            EXPECT_TRUE(verdicts.isEmpty()) << json.out.toStdString();
            continue;
        }
        ASSERT_FALSE(verdicts.isEmpty()) << json.out.toStdString();
        // Just the first verdict's rule is compared. With B reversed and A and C swapped that is
        // "phase-swap", while the words looked for in the text are those of the reversed
        // transformer, so both faults are covered.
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

// A panel of eight meters on one line, two of them installed wrongly: each
// meter checked at its address shows its own installation and no other's.
TEST(CliCheck, OnAPanelEachMeterShowsItsOwnInstallation) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    dpm::test::SecondMeter panel(
        link, {"--addresses", "1-8", "--wiring", "3:ct-reversed:B", "--ct-factor", "5:40"});
    // Takes the value with the read command, apart from what check concludes. Output that isn't a
    // number comes back as 0. The lambda returns a value, so it can't use ASSERT, which returns
    // without one.
    const auto current_a = [&](const char* address) {
        const auto r = run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "--addr", address,
                                                         "read", "258", "2", "--kind", "float"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out.trimmed().toDouble();
    };
    // Address 4 has neither a wiring fault nor a factor, so it is the measure for the others. The
    // ASSERT keeps the 0 of a failed read out of the division below.
    const double healthy = current_a("4");
    ASSERT_GT(healthy, 1);
    const struct {
        const char* address;
        int code;
        const char* words;
        double current_times;
    } cases[] = {
        {"1", 0, "接线检查（1次召测）：正常", 1},
        {"3", 2, "故障：B相电流互感器可能接反", 1},
        {"5", 0, "接线检查（1次召测）：正常", 40}, // consistent in itself
        {"8", 0, "接线检查（1次召测）：正常", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto r =
            run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "--addr", c.address, "check"});
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.words))) << r.out.toStdString();
        // The factor on meter 5 shows here and not in its check, which reports normal wiring. If
        // meter 4 answered in its place, the ratio would be 1 instead of 40.
        EXPECT_NEAR(current_a(c.address) / healthy, c.current_times, 1e-4);
    }
}
