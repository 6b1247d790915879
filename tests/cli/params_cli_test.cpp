// dpm-cli params: read, write with read-back, a verified backup and restore.

#include "cli/cli_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>

using dpm::test::run;

namespace {

// Runs dpm-cli as its own process against a virtual meter on `link` and judges it by exit code,
// stdout and stderr. The usual path is to read the parameters as JSON, save the text in `dir`,
// hand that file to `params write` or `params diff`, and read the meter again. Exit code 0 means
// done, 1 that something stayed unwritten or differs, 2 that the input was refused. A test that
// needs a faulty meter fills `extra`, then calls TearDown and SetUp in that order.
class CliParams : public dpm::test::MeterProcessTest {
protected:
    QStringList extra_meter_args() const override { return extra; }
    // Still empty when GoogleTest runs the first SetUp, before the test body, so a value assigned
    // in a test reaches a meter only after a restart.
    QStringList extra;
    QStringList on(const QString& meter, const QStringList& more) const {
        return QStringList{"--device", meter} + more;
    }
    // WriteOnly truncates, so a loop can reuse one name. The file closes when `f` leaves scope,
    // which flushes the text before the command opens the path. EXPECT is used because ASSERT does
    // not compile in a function that returns a value.
    QString save(const QString& name, const QString& text) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }
    // What `dpm-cli read REG 2 --kind KIND` prints on the fixture's meter.
    QString read_back(const char* reg, const char* kind) const {
        // The exit code is dropped: a failed read shows up as text that does not match what the
        // caller expects.
        return run(QStringLiteral(DPM_CLI_BIN), on(link, {"read", reg, "2", "--kind", kind}))
            .out.trimmed();
    }
    // Text that is not a JSON object with `rows` gives an empty array, so two failed reads would
    // compare equal. Callers need one side known to be filled.
    QJsonArray rows(const QString& json) const {
        return QJsonDocument::fromJson(json.toUtf8()).object()["rows"].toArray();
    }
};

using dpm::test::SecondMeter;

TEST_F(CliParams, RoundTripChangesNothingAndABackupRestoresAnotherMeter) {
    const QString cli = QStringLiteral(DPM_CLI_BIN);
    const auto first = run(cli, on(link, {"params", "read", "--json"}));
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    ASSERT_EQ(rows(first.out).size(), 30);
    const QString backup = save(QStringLiteral("backup.json"), first.out);

    const auto same = run(cli, on(link, {"params", "write", backup}));
    EXPECT_EQ(same.code, 0) << same.err.toStdString();
    EXPECT_EQ(rows(run(cli, on(link, {"params", "read", "--json"})).out), rows(first.out));

    const QString other_link = dir.filePath(QStringLiteral("other"));
    SecondMeter other(other_link, {});
    ASSERT_EQ(run(cli, on(other_link, {"write", "68", "2.5", "--kind", "float"})).code, 0);
    ASSERT_EQ(run(cli, on(other_link, {"write", "146", "3", "--kind", "int32"})).code, 0);
    // Without this check the restore would seem to work even if the two writes had changed
    // nothing.
    EXPECT_NE(rows(run(cli, on(other_link, {"params", "read", "--json"})).out), rows(first.out));
    const auto restore = run(cli, on(other_link, {"params", "write", backup}));
    EXPECT_EQ(restore.code, 0) << restore.err.toStdString();
    EXPECT_EQ(rows(run(cli, on(other_link, {"params", "read", "--json"})).out), rows(first.out));
}

TEST_F(CliParams, ReadBackDifferenceNamesTheRowAndExitsOne) {
    // The meter started before the test body had no extra arguments. The restart gives one whose
    // register 70 keeps its old value whatever is written.
    extra = {"--stuck", "70"};
    TearDown();
    SetUp();
    const QString file = save(QStringLiteral("rows.json"),
                              R"([{"row": 15, "fields": [{"value": 2.5}]},
                                  {"row": 14, "fields": [{"value": 1.25}]}])");
    const auto r = run(QStringLiteral(DPM_CLI_BIN), on(link, {"params", "write", file}));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("row 15 (电流倍率：), register 70")))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("row 14"))) << "row 14 took its value";
}

TEST_F(CliParams, FilesThatCannotBeUsedAreRefusedBeforeAnythingIsSent) {
    // `reason` is matched as a substring of stderr, so it may stop early: the first row 55 case
    // pins just the first digit of the number. The cases fail on different checks, such as text
    // after a number, a fraction in an integer row, a wrong field count or a repeated row.
    // 16777217 is 2^24 + 1, the first whole number that the 24-bit significand of a single cannot
    // hold.
    const struct {
        const char* json;
        const char* reason;
    } cases[] = {
        {R"([{"row": 53, "fields": [{"value": 5}]}])", "row 53 (设置线制：): 5 is no value"},
        {R"([{"row": 14, "fields": [{"value": "7.5abc"}]}])",
         "row 14 (电压倍率：): register 68 needs a number"},
        {R"([{"row": 39, "fields": [{"value": 1.5}]}])", "row 39 (积分时间：): 1.5 is no value"},
        {R"([{"row": 0, "fields": [{"value": 1}]}])", "row 0 (电压报警): expected 3 fields"},
        // Sent through a single, 2147483647 would become 2^31, which no integer register holds.
        {R"([{"row": 55, "fields": [{"value": 2147483647}]}])", "row 55 (报警延迟次数：): 2"},
        {R"([{"row": 26, "fields": []}])", "no row 26"},
        {"not json", "not JSON"},
        // Nothing to write is refused rather than called a success.
        {"{}", "no parameter rows"},
        {"[]", "no parameter rows"},
        {R"({"rows": 5})", "no parameter rows"},
        {R"({"records": 40, "size": 424})", "no parameter rows"},
        {R"([{"row": 54, "fields": [{"value": 1}]}, {"row": 54, "fields": [{"value": 0}]}])",
         "row 54 (报警总控制：): given twice"},
        // A single carries 16777217 as 16777216.
        {R"([{"row": 55, "fields": [{"value": 16777217}]}])",
         "row 55 (报警延迟次数：): 16777217 cannot be sent exactly (it would be 16777216)"},
    };
    for (const auto& c : cases) {
        const QString file = save(QStringLiteral("bad.json"), QString::fromUtf8(c.json));
        const auto r = run(QStringLiteral(DPM_CLI_BIN), on(link, {"params", "write", file}));
        EXPECT_EQ(r.code, 2) << c.json;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("成功"))) << c.json;
    }
    // A file of 100 MB is too large, not a JSON error.
    {
        QFile huge(dir.filePath(QStringLiteral("huge.json")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(100 * 1024 * 1024)); // sparse: no 100 MB written
        huge.close();
        const auto r =
            run(QStringLiteral(DPM_CLI_BIN), on(link, {"params", "write", huge.fileName()}));
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("too large"))) << r.err.toStdString();
    }
    // --dry-run prints the requests and sends nothing: the meter keeps its value.
    const QString file =
        save(QStringLiteral("dry.json"), R"([{"row": 54, "fields": [{"value": 1}]}])");
    // 0x9A in the second request is register 154, which is read back below. The file asks for 1,
    // so a 0 there shows that the row did not reach the meter.
    const auto dry =
        run(QStringLiteral(DPM_CLI_BIN), on(link, {"params", "write", file, "--dry-run"}));
    // The page select a write sends first (the meter may stand on a record page), then the row.
    EXPECT_EQ(dry.out.trimmed().split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("01 10 00 00 00 02 04 00 00 00 00 F3 AF"),
                           QStringLiteral("01 10 00 9A 00 02 04 00 00 00 01 BB 7C")}));
    EXPECT_EQ(read_back("154", "int32"), QStringLiteral("0"));
}

// A decimal with more digits than a single holds is stored as the single the
// write sends; the read-back compares with that, not with the file's digits.
TEST_F(CliParams, ADecimalWithMoreDigitsThanASingleIsWrittenAndVerified) {
    // Near 251 neighbouring singles lie 2^-16 apart, about 0.000015, so nine decimals cannot
    // survive the write. A comparison with the file's own digits would report a difference and
    // exit with 1. Printed to seven digits, the stored value is 251.1235.
    const QString file =
        save(QStringLiteral("fine.json"), R"([{"row": 14, "fields": [{"value": 251.123456789}]}])");
    const auto r = run(QStringLiteral(DPM_CLI_BIN), on(link, {"params", "write", file}));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(read_back("68", "float"), QStringLiteral("251.1235"));
}

// After a records download the meter stands on a record page: a write
// selects page 0 first and reads back the parameters, not record bytes.
TEST_F(CliParams, AWriteAfterARecordsDownloadGoesToPageZero) {
    const QString records = dir.filePath(QStringLiteral("r.csv"));
    ASSERT_EQ(run(QStringLiteral(DPM_CLI_BIN), on(link, {"records", "--out", records})).code, 0);
    const QString file =
        save(QStringLiteral("row.json"), R"([{"row": 14, "fields": [{"value": 2.5}]}])");
    const auto r = run(QStringLiteral(DPM_CLI_BIN), on(link, {"params", "write", file}));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Register 0 holds the selected page; it is the one the first request of the dry run writes
    // to. Checking it shows that register 68 below is a parameter.
    EXPECT_EQ(read_back("0", "int32"), QStringLiteral("0")) << "page 0";
    EXPECT_EQ(read_back("68", "float"), QStringLiteral("2.5"));
}

// A meter that stops answering: the write stops as the window's operator
// would (Cancel at the question), only acknowledged rows are read back, and
// the rest is named as not written.
TEST_F(CliParams, ASilentMeterStopsTheWriteAndOnlyWhatWasSentIsReported) {
    const auto backup = run(QStringLiteral(DPM_CLI_BIN), on(link, {"params", "read", "--json"}));
    ASSERT_EQ(backup.code, 0) << backup.err.toStdString();
    const QString file = save(QStringLiteral("all.json"), backup.out);
    // Becomes `silent@4,5,...,80`, which leaves the first three exchanges answered: the page
    // select and two field writes. Row 0 takes three fields, so with two of them accepted it still
    // counts as not written.
    QStringList silent_from_4;
    for (int r = 4; r <= 80; ++r)
        silent_from_4 << QString::number(r);
    // `meter` holds the arguments of the restarted meter. With `--addr 9` it listens at another
    // address than the command calls, which looks like silence from the first request on.
    const struct {
        const char* name;
        QStringList meter;
        QStringList says;
    } cases[] = {
        {"silent from the start",
         {"--addr", "9"},
         {"锁定0页数据失败！", "not written: row 0 (电压报警)"}},
        {"silent after two writes",
         {"--fault", QStringLiteral("silent@") + silent_from_4.join(QLatin1Char(','))},
         {"通讯失败：5次,继续吗？", "设置参数：已取消，5个参数失败，",
          "not written: row 0 (电压报警)"}},
    };
    for (const auto& c : cases) {
        extra = c.meter;
        TearDown();
        SetUp();
        const auto r = run(QStringLiteral(DPM_CLI_BIN), on(link, {"params", "write", file}));
        EXPECT_EQ(r.code, 1) << c.name;
        for (const QString& says : c.says)
            EXPECT_TRUE(r.err.contains(says)) << c.name << ": " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("reads nothing")))
            << c.name << ": nothing read back for what was not sent";
    }
}

// Ctrl-C (SIGINT) during a write: the field on the wire is finished, the
// write stops, and what was not written is named.
TEST_F(CliParams, AnInterruptedWriteStopsAndNamesWhatWasNotWritten) {
    // Slows the meter's answers so that the write is still under way when the signal comes after
    // 800 ms.
    extra = {"--turnaround", "100"};
    TearDown();
    SetUp();
    const auto backup = run(QStringLiteral(DPM_CLI_BIN), on(link, {"params", "read", "--json"}));
    ASSERT_EQ(backup.code, 0);
    const QString file = save(QStringLiteral("all.json"), backup.out);
    QProcess cli;
    cli.start(QStringLiteral(DPM_CLI_BIN), on(link, {"params", "write", file}));
    ASSERT_TRUE(cli.waitForStarted());
    // Long enough for row 0 to be written, short enough to leave other rows unwritten; the `not
    // written` checks below depend on both.
    QTest::qWait(800); // a few rows in
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(10000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    // With the default action for SIGINT the process would die from the signal and QProcess would
    // report CrashExit.
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit) << "stopped, not killed";
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("设置参数：已停止，"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("not written: "))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("not written: row 0 ("))) << "row 0 went out first";
    EXPECT_FALSE(err.contains(QStringLiteral("reads"))) << "what was written reads back";
}

} // namespace

// The file is the meter's own backup, so the first diff finds nothing. One register is then
// changed on the meter while the file keeps the old value. Exit code 1 means a difference and 2 a
// file that cannot be used.
TEST_F(CliParams, DiffNamesTheFieldsWhereTheMeterAndTheFileDiffer) {
    const QString cli = QStringLiteral(DPM_CLI_BIN);
    const auto first = run(cli, on(link, {"params", "read", "--json"}));
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const QString backup = save(QStringLiteral("backup.json"), first.out);
    const auto same = run(cli, on(link, {"params", "diff", backup}));
    EXPECT_EQ(same.code, 0) << same.err.toStdString();
    EXPECT_EQ(same.out, QStringLiteral("与文件相同\n"));

    ASSERT_EQ(run(cli, on(link, {"write", "68", "2.5", "--kind", "float"})).code, 0);
    const auto text = run(cli, on(link, {"params", "diff", backup}));
    EXPECT_EQ(text.code, 1);
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << text.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("14\t"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\t2.5"))) << "the meter's value last";
    EXPECT_EQ(lines[1], QStringLiteral("1 项与文件不同"));

    const auto json = run(cli, on(link, {"params", "diff", backup, "--json"}));
    EXPECT_EQ(json.code, 1);
    // The top level here is an array, unlike the object that `params read --json` prints, so the
    // `rows` helper does not fit; this local also hides it.
    const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 1) << json.out.toStdString();
    EXPECT_EQ(rows[0][QStringLiteral("register")].toInt(), 68);
    EXPECT_EQ(rows[0][QStringLiteral("meter")].toString(), QStringLiteral("2.5"));

    EXPECT_EQ(
        run(cli, on(link, {"params", "diff", dir.filePath(QStringLiteral("none.json"))})).code, 2);
}

// Three meters share one line and the first address is the one that fails, so the results for 2
// and 3 show that the rollout goes on after a failure. One failed meter makes the whole command
// exit with 1.
TEST_F(CliParams, ARolloutWritesEachMeterAndNamesTheOneThatRefused) {
    const QString bus = dir.filePath(QStringLiteral("bus"));
    SecondMeter meters(bus, {"--addresses", "1-3", "--stuck", "70"}); // meter 1 keeps register 70
    const QString file = save(QStringLiteral("rows.json"),
                              R"([{"row": 15, "fields": [{"value": 2.5}]},
                                  {"row": 14, "fields": [{"value": 1.25}]}])");
    const QString cli = QStringLiteral(DPM_CLI_BIN);
    const auto r = run(cli, {"--device", bus, "params", "write", file, "--address", "1,2,3"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("地址 1：未完成（见上）"),
                           QStringLiteral("地址 2：已写入并核对"),
                           QStringLiteral("地址 3：已写入并核对")}))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("row 15 (电流倍率：), register 70")))
        << r.err.toStdString();
    // The result lines are the command's own claim; reading register 70 from the other two meters
    // checks it separately.
    for (const char* address : {"2", "3"})
        EXPECT_EQ(
            run(cli, {"--device", bus, "--addr", address, "read", "70", "2", "--kind", "float"})
                .out.trimmed(),
            QStringLiteral("2.5"))
            << address;
}
