// dpm-cli poll: the window's poll without the window, its output and its failures.

#include "cli/cli_process.h"
#include "poll_command.h"
#include "support/xlsx_reader.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/stat.h>

using dpm::test::run;

namespace {

// Lets a test choose the arguments its meter is started with. The fixture has already started one
// with an empty list when the test body begins, so a change to extra takes effect only after
// TearDown() and SetUp() are called again.
class CliPoll : public dpm::test::MeterProcessTest {
protected:
    QStringList extra_meter_args() const override { return extra; }
    QStringList extra;
    // Uses the link path that SetUp() fills in, so it is for use in test bodies and not before.
    QStringList poll(const QStringList& more) const {
        return QStringList{"--device", link, "poll"} + more;
    }
};

// Splits CSV text into records of fields, honouring quotes.
std::vector<QStringList> parse_csv(const QString& text) {
    // Starts with one open, empty record, and each line feed outside quotes opens the next. There
    // is therefore always a back() to add fields to.
    std::vector<QStringList> records(1);
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one, and the extra ++i skips its second
            // half. A comma or line feed there falls through to the last branch and stays in the
            // field: "a,""b""" in the text becomes a,"b" as one field. The length check keeps the
            // look-ahead within the text when a quote is its last character.
            if (ch == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += ch, ++i;
            else if (ch == QLatin1Char('"'))
                quoted = false;
            else
                field += ch;
        } else if (ch == QLatin1Char('"'))
            quoted = true;
        else if (ch == QLatin1Char(','))
            records.back() << field, field.clear();
        else if (ch == QLatin1Char('\n'))
            records.back() << field, field.clear(), records.emplace_back();
        else
            field += ch;
    }
    // A final line feed has left an empty record open, which is dropped: "a,b\n" is one record,
    // not two. Text without that line feed still gets its last field. Empty text gives no records
    // at all, which the failure test relies on to tell no output from a header alone.
    if (!records.back().isEmpty() || !field.isEmpty())
        records.back() << field;
    else
        records.pop_back();
    return records;
}

} // namespace

// A comma, a quote or a line feed makes a field need quotes. The line feed itself is kept inside
// them, so the one-line headers checked in the next test are not the work of csv_field.
TEST(CsvField, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(dpm::cli::csv_field(QStringLiteral("230.10")), QStringLiteral("230.10"));
    EXPECT_EQ(dpm::cli::csv_field(QStringLiteral("无功功率(Var)\n")),
              QStringLiteral("\"无功功率(Var)\n\""));
    EXPECT_EQ(dpm::cli::csv_field(QStringLiteral("a,\"b\"")), QStringLiteral("\"a,\"\"b\"\"\""));
}

TEST_F(CliPoll, CsvHasTheHistoryHeadersAndOneLinePerSheetAndPoll) {
    const auto r = run(QStringLiteral(DPM_CLI_BIN), poll({"--interval", "0.1", "--count", "2"}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const auto records = parse_csv(r.out);
    // One header, then four sheets for each of two polls: 9 records. It is asserted because
    // records[0] is used next.
    ASSERT_EQ(records.size(), 1u + 2 * 4);
    // The sheet's name and its 27 cells. The JSON form keeps the name apart, so it has 27 cells
    // for the same row.
    EXPECT_EQ(records[0].size(), 28);
    EXPECT_EQ(records[0][1], QStringLiteral("时间"));
    EXPECT_EQ(records[0][5], QStringLiteral("无功功率(Var)"))
        << "the grid's label without its line feed";
    for (const QString& cell : records[0])
        EXPECT_FALSE(cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r')))
            << "a header cell on one line: " << cell.toStdString();
    const char* sheets[] = {"A相数据", "B相数据", "C相数据", "平均数据"};
    for (std::size_t i = 1; i < records.size(); ++i) {
        ASSERT_EQ(records[i].size(), 28) << i;
        // Record 0 is the header, so the sheets repeat from 1: records 1 and 5 are both phase A, 4
        // and 8 both the average.
        EXPECT_EQ(records[i][0], QString::fromUtf8(sheets[(i - 1) % 4]));
        // Only the shape is checked, since the time itself differs from run to run.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                        .match(records[i][1])
                        .hasMatch());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d+\\.\\d\\d\\d$"))
                        .match(records[i][3])
                        .hasMatch())
            << "current in ######0.000: " << records[i][3].toStdString();
    }
}

TEST_F(CliPoll, JsonAndXlsxCarryTheSameRows) {
    QTemporaryDir out;
    const QString book = out.filePath(QStringLiteral("h.xlsx"));
    const auto r = run(QStringLiteral(DPM_CLI_BIN), poll({"--json", "--xlsx", book}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject poll = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // Row numbers count from 1 here, so 2 is the row with index 1 that is read from the workbook
    // below.
    EXPECT_EQ(poll[QStringLiteral("row")].toInt(), 2);
    const QJsonArray sheets = poll[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 4);
    EXPECT_EQ(sheets[3].toObject()[QStringLiteral("name")].toString(), QStringLiteral("平均数据"));
    EXPECT_EQ(sheets[0].toObject()[QStringLiteral("cells")].toArray().size(), 27);

    QString error;
    const QJsonArray written = dpm::test::read_xlsx(book, 2, &error);
    // The reader's reason goes into the message, as a book that could not be read shows up here as
    // a wrong sheet count.
    ASSERT_EQ(written.size(), 4) << error.toStdString();
    for (int s = 0; s < 4; ++s) {
        const QJsonArray printed = sheets[s].toObject()[QStringLiteral("cells")].toArray();
        // Each cell is an array of its own with the value first, hence the further [0] in the
        // comparisons below.
        const QJsonArray row = written[s].toObject()[QStringLiteral("rows")].toArray()[1].toArray();
        EXPECT_EQ(row[0].toArray()[0].toString(), printed[0].toString())
            << "time stamp, sheet " << s;
        // The workbook holds numbers where the JSON has formatted text, so both are compared as
        // doubles. Column 0 is the time stamp and was compared as text.
        for (int c = 1; c < 27; ++c)
            EXPECT_DOUBLE_EQ(row[c].toArray()[0].toDouble(), printed[c].toString().toDouble())
                << s << ':' << c;
    }
}

// A workbook that cannot be written: the reason, a failure status, no file.
TEST_F(CliPoll, WorkbookThatCannotBeWrittenSaysWhyAndFails) {
    QTemporaryDir out;
    // Two ways to fail: a folder that does not exist, and a path that exists but is a device and
    // not a regular file.
    for (const QString& target :
         {out.filePath(QStringLiteral("gone/h.xlsx")), QStringLiteral("/dev/null")}) {
        const auto failed = run(QStringLiteral(DPM_CLI_BIN), poll({"--xlsx", target}));
        EXPECT_NE(failed.code, 0) << target.toStdString();
        EXPECT_TRUE(failed.err.contains(QStringLiteral("cannot write ") + target))
            << failed.err.toStdString();
    }
    // The missing folder must not be made on the way to the failure.
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("gone"))));
}

// A journal folder that cannot take the rows: polling goes on, the rows are
// printed, and the exit status says that the journal misses them. A FIFO in
// the day file's place never blocks; a symbolic link there, or a file that is
// no journal of ours, is left as it is.
TEST_F(CliPoll, AJournalThatCannotBeWrittenKeepsPollingButFails) {
    QTemporaryDir out;
    // Must be the very name dpm-cli gives the day's journal, or the things planted below would not
    // be in its way.
    const QString day_name = QStringLiteral("数据日志(%1).csv")
                                 .arg(QDate::currentDate().toString(QStringLiteral("yyMMdd")));
    // EXPECT_TRUE because a fatal ASSERT returns without a value, which a lambda that returns the
    // path cannot do.
    auto folder = [&](const char* name) {
        const QString f = out.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(QDir().mkpath(f));
        return f;
    };
    const QString fifo_dir = folder("fifo");
    // Nobody reads this FIFO, so a plain blocking open for writing would wait for ever. run()
    // would then end the process at its time-out and fail the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(fifo_dir).filePath(day_name)).constData(), 0600), 0);
    // Somebody's file, and a link to it where the day's journal would be.
    const QByteArray theirs = "\xEF\xBB\xBF数据表,时间\r\nnot written by dpm\r\n";
    const QString their_file = out.filePath(QStringLiteral("theirs.csv"));
    {
        // The block closes the file, and so flushes it, before it is copied and linked to below.
        QFile f(their_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(theirs);
    }
    const QString link_dir = folder("link");
    ASSERT_TRUE(QFile::link(their_file, QDir(link_dir).filePath(day_name)));
    // A link whose target does not exist: creating a file through it would make nowhere.csv, which
    // the last check looks for.
    const QString dangling_dir = folder("dangling");
    ASSERT_TRUE(QFile::link(out.filePath(QStringLiteral("nowhere.csv")),
                            QDir(dangling_dir).filePath(day_name)));
    const QString foreign_dir = folder("foreign");
    ASSERT_TRUE(QFile::copy(their_file, QDir(foreign_dir).filePath(day_name)));
    // The missing folder has an empty reason, which any text contains, so for that row only the
    // common messages are checked.
    const struct {
        const char* name;
        QString folder;
        const char* reason;
    } cases[] = {
        {"missing folder", out.filePath(QStringLiteral("gone")), ""},
        {"a FIFO as the day's file", fifo_dir, "不是普通文件"},
        {"a link to another file as the day's file", link_dir, "是符号链接"},
        {"a link to nothing as the day's file", dangling_dir, "是符号链接"},
        {"a file that is no journal of ours", foreign_dir, "不是本程序的数据日志"},
    };
    for (const auto& c : cases) {
        const auto r = run(QStringLiteral(DPM_CLI_BIN),
                           poll({"--interval", "0.05", "--count", "3", "--journal", c.folder}));
        EXPECT_EQ(r.code, 1) << c.name << ": " << r.err.toStdString();
        // The header and four rows for each of the three polls, 13 in all, although none of them
        // reached the journal.
        EXPECT_EQ(parse_csv(r.out).size(), 1u + 3 * 4) << c.name << ": polling went on";
        EXPECT_TRUE(r.err.contains(QStringLiteral("无法写入数据日志"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << r.err.toStdString();
        // Polls are counted here, not rows: 3, not 12.
        EXPECT_TRUE(r.err.contains(QStringLiteral("the rows of 3 polls are not in the journal")))
            << r.err.toStdString();
    }
    QFile f(their_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), theirs) << "the linked file is left as it was";
    QFile copy(QDir(foreign_dir).filePath(day_name));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), theirs) << "the foreign file is left as it was";
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("nowhere.csv"))))
        << "nothing made where a link points";
}

TEST_F(CliPoll, FailuresSayTheWindowsWordsAndExitNonZero) {
    // Exit code 2 is for arguments refused before any polling, 1 for a poll that failed. With
    // --count 0 polling has no end of its own, so in the last case a poll that did not stop at the
    // page check would run into the time-out of run().
    const struct {
        const char* name;
        QStringList meter;
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {"delay", {}, {"--interval", "65.01"}, 2, "延时时间最大1分钟！"},
        {"page", {"--wrong-page", "3"}, {}, 1, "页面位置为第3页，请重新定位！"},
        {"block", {"--fault", "silent@5,6,7"}, {}, 1, "召测静态参数:失败!\ndpm-cli: 仪表无回复"},
        {"lock", {"--fault", "silent@1"}, {}, 1, "锁定0页数据失败！\ndpm-cli: 仪表无回复"},
        // Periodic polling halted by its page check ends too: nobody is there to press "停止".
        {"page, periodic",
         {"--wrong-page", "3"},
         {"--interval", "0.1", "--count", "0"},
         1,
         "页面位置为第3页，请重新定位！"},
    };
    for (const auto& c : cases) {
        // The order matters: the new arguments first, then the old meter stopped, then the new one
        // started, because a QProcess that is still running cannot be started again. The fixture's
        // own TearDown() ends the last one.
        extra = c.meter;
        TearDown();
        SetUp();
        const auto r = run(QStringLiteral(DPM_CLI_BIN), poll(c.args));
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says)))
            << c.name << ": " << r.err.toStdString();
        // Refused arguments print nothing at all, while a failed poll has already printed the
        // header.
        EXPECT_EQ(parse_csv(r.out).size(), c.code == 2 ? 0u : 1u) << c.name << ": no data lines";
    }
}

// The journal after the process is killed mid-polling holds every poll it completed.
TEST_F(CliPoll, JournalKeepsEveryCompletedPollThroughAKill) {
    QTemporaryDir out;
    QProcess cli;
    cli.start(QStringLiteral(DPM_CLI_BIN),
              poll({"--interval", "0.05", "--count", "0", "--journal", out.path()}));
    ASSERT_TRUE(cli.waitForStarted());
    QByteArray printed;
    // Waits for 25 line feeds, the header and six polls of four rows. Five seconds without output
    // end the loop as well, and the row count asserted below then fails.
    while (printed.count('\n') < 1 + 4 * 6 && cli.waitForReadyRead(5000))
        printed += cli.readAllStandardOutput();
    cli.kill(); // SIGKILL: nothing of the program runs after this
    cli.waitForFinished();
    // Output already in the pipe outlives the process and has to be checked too.
    printed += cli.readAllStandardOutput();

    const QStringList files = QDir(out.path()).entryList({QStringLiteral("数据日志(*).csv")});
    ASSERT_EQ(files.size(), 1);
    QFile f(out.filePath(files[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // mid(3) skips the three bytes of the UTF-8 byte order mark. The journal ends its lines with
    // CR LF and the printed output with a line feed alone, so without the two different separators
    // no row would match.
    const QStringList journal =
        QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList rows = QString::fromUtf8(printed).split(QLatin1Char('\n'));
    while (!rows.isEmpty() && !rows.first().startsWith(QStringLiteral("A相数据,")))
        rows.removeFirst(); // the header
    // When the output ended with a line feed, this last piece is just the empty text after it, and
    // no row is lost.
    rows.removeLast();      // a line the kill may have cut
    ASSERT_GE(rows.size(), 4 * 6);
    // Every whole row printed must be in the journal. As the kill can come at any moment, this
    // holds only if a poll's rows are written to the journal before they are printed. The journal
    // may have more than was printed, hence the >= below, where one line is taken off for its
    // header.
    for (const QString& row : rows)
        EXPECT_TRUE(journal.contains(row)) << row.toStdString();
    EXPECT_GE(journal.size() - 1, rows.size());
}
