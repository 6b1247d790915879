// dpm-cli records: the download without the window, streamed to a file that
// survives an interruption and is continued by --resume.

#include "cli/cli_process.h"
#include "support/xlsx_reader.h"

#include <QFile>
#include <QJsonObject>

#include <sys/stat.h>

using dpm::test::run;

namespace {

// Fixture for the records tests. The base class asks extra_meter_args() for more meter arguments,
// and extra answers with a record memory of 40, the number that the counts of lines, rows and
// bytes in the tests below rest on.
class CliRecords : public dpm::test::MeterProcessTest {
protected:
    QStringList extra_meter_args() const override { return extra; }
    QStringList extra{"--records", "40"};
    // The device and baud options stand before the subcommand and whatever is in more comes after
    // it, so more can hold only options of records itself. The rate is fixed here; a test that
    // needs another one builds its own list.
    QStringList records(const QString& meter, const QStringList& more) const {
        return QStringList{"--device", meter, "--baud", "115200", "records"} + more;
    }
    // A file that cannot be opened gives an empty array, the same as an empty file, so a caller
    // should compare with content it knows to be non-empty.
    static QByteArray content(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Downloads the same 40 records twice, once whole and once cut short and resumed, and requires
// both files to be the same byte for byte, as CSV and as JSON lines.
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
        // CSV has four rows a record and JSON one line a record, so a full file has 1 + 160 = 161
        // or 1 + 40 = 41 line ends.
        EXPECT_EQ(expected.count('\n'), 1 + (json ? 40 : 4 * 40))
            << "a first line, then the records";

        // A second meter garbles the sixth block three times: the download ends early.
        const QString broken_link = dir.filePath(QStringLiteral("broken"));
        const QString part = dir.filePath(QStringLiteral("part.") + format);
        // The lambda is called on the spot so that the faulty meter lives only as long as this one
        // download and is gone before the resume.
        const auto cut = [&] {
            const dpm::test::SecondMeter broken(broken_link,
                                                {"--records", "40", "--fault", "crc@10,11,12"});
            return run(cli, records(broken_link, more + QStringList{"--out", part}));
        }();
        EXPECT_EQ(cut.code, 1);
        EXPECT_TRUE(cut.err.contains(QStringLiteral("召测数据记录，失败！")));
        // Five blocks arrived before the garbled one and 15 records are kept, three a block: 61
        // line ends in CSV, 16 in JSON.
        EXPECT_EQ(content(part).count('\n'), 1 + (json ? 15 : 4 * 15))
            << "nothing received is lost";

        // The rest comes from the fixture's own meter, not the faulty one. Both are started with
        // 40 records and must hold the same ones, or the comparison with the uninterrupted file
        // fails.
        const auto resumed = run(cli, records(link, more + QStringList{"--out", part, "--resume"}));
        EXPECT_EQ(resumed.code, 0) << resumed.err.toStdString();
        EXPECT_TRUE(resumed.err.contains(QStringLiteral("resuming after record 15")));
        // Equality of the bytes also rules out a second first line, a repeated record and a gap at
        // the seam.
        EXPECT_EQ(content(part), expected);
    }
}

// --resume continues only a records file of its own kind from this meter; any
// other file is refused with exit 2 and left as it was. Only regular files
// are written: a FIFO would block.
TEST_F(CliRecords, ResumeRefusesFilesNotItsOwnAndOnlyRegularFilesAreWritten) {
    const QString cli = QStringLiteral(DPM_CLI_BIN);
    const QString csv_of_ours = dir.filePath(QStringLiteral("ours.csv"));
    // Must succeed before anything else, since three of the cases below are made from this file.
    ASSERT_EQ(run(cli, records(link, {"--out", csv_of_ours})).code, 0);
    QByteArray ours_with_size = content(csv_of_ours);
    // replace() changes nothing when the text is absent. If the wording of the first line changes,
    // this case becomes a valid file and fails on its exit code.
    ours_with_size.replace("size 424)", "size 1732)"); // written for another layout
    QByteArray ours_bigger = content(csv_of_ours);
    // Four rows make a record, so 240 more rows add 60 records to the 40 already there, which
    // gives the 100 in the expected message.
    for (int k = 0; k < 4 * 60; ++k)
        ours_bigger += "41,A,1\n"; // 100 records: more than the meter's 40
    // Each case is a file content, the options used to resume it and a part of the expected
    // refusal. The binary content is given its length of 10 explicitly: three control bytes and
    // seven letters.
    const struct {
        const char* name;
        QByteArray content;
        QStringList more;
        const char* reason;
    } cases[] = {
        {"binary, no newline", QByteArray("\x01\x02\x03garbage", 10), {}, "not a records file"},
        {"another program's CSV", "time,voltage\n1,230\n", {}, "not a records file"},
        {"any text", "hello\nworld\n", {}, "not a records file"},
        {"JSON lines into --json", "{\"a\":1}\n{\"b\":2}\n", {"--json"}, "not a records file"},
        {"our CSV resumed as --json", content(csv_of_ours), {"--json"}, "not a records file"},
        {"another record size", ours_with_size, {}, "written for records of 1732 bytes"},
        {"more records than the meter", ours_bigger, {}, "holds 100 records, the meter only 40"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("victim"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        // Closing flushes the content to disk before the other process looks at it.
        f.close();
        const auto r = run(cli, records(link, c.more + QStringList{"--out", path, "--resume"}));
        EXPECT_EQ(r.code, 2) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << r.err.toStdString();
        // The refusal has to come before any write: a file truncated or appended to first would
        // fail here even with the right exit code and message.
        EXPECT_EQ(content(path), c.content) << c.name << ": the file is unchanged";
    }

    // A FIFO with no reader: refused at once, with and without --resume.
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // encodeName() gives the path in the file system's encoding, which the POSIX call needs.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO for writing normally waits for a reader, and there is none here, so the kind
    // of file has to be checked without such an open.
    for (const QStringList& more : {QStringList{}, QStringList{"--resume"}}) {
        const auto r = run(cli, records(link, more + QStringList{"--out", fifo}));
        EXPECT_EQ(r.code, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("not a regular file"))) << r.err.toStdString();
    }
}

// Counts no record memory can have are refused with a non-zero exit (a count
// that changes between pages is a row of the download's own tests).
TEST_F(CliRecords, CountsTheMeterCannotHaveAreRefusedOrSaid) {
    // The largest 32-bit signed count and a negative one. Both end with 1, the code of a failed
    // download, not with the 2 given for a refused output file.
    const struct {
        const char* name;
        QStringList meter;
        int code;
        const char* says;
    } cases[] = {
        {"2^31-1", {"--records", "2147483647"}, 1, "仪表记录数无效：2147483647条"},
        {"negative", {"--records", "-5"}, 1, "仪表记录数无效：-5条"},
    };
    for (const auto& c : cases) {
        const QString link2 = dir.filePath(QStringLiteral("meter2"));
        // Declared inside the loop, so each meter is gone before the next one is started on the
        // same link path.
        const dpm::test::SecondMeter meter2(link2, c.meter);
        const auto r = run(QStringLiteral(DPM_CLI_BIN), records(link2, {}));
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says)))
            << c.name << ": " << r.err.toStdString();
    }
}

// The arguments are written out here because records() fixes the rate at 115200, where the
// estimate would be under two seconds.
TEST_F(CliRecords, LongEstimateIsPrintedAndTheDownloadGoesOn) {
    // 40 x 424 bytes at 1200 baud: about 141 s.
    const auto r =
        run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "--baud", "1200", "records"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // 40 x 424 = 16960 bytes at ten bits each are 169600 bits, or 141 whole seconds at 1200 baud,
    // and 141 / 60 = 2.35 minutes. The text is worded as a question, yet the run gets no answer
    // and must still end with 0.
    EXPECT_TRUE(r.err.contains(QStringLiteral("通讯将耗时：约2.35分钟,确定吗？")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("召测数据：40条")));
}

// Each record takes four rows, the first marked A and the fourth Σ, so 40 records fill 160 rows on
// a single sheet.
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
    // The value must be stored as a number, not as text that looks like one; a spreadsheet could
    // not calculate with the latter.
    EXPECT_TRUE(rows[0].toArray()[1].toArray()[0].isDouble());
    EXPECT_EQ(rows[0].toArray()[1].toArray()[1].toString(), QStringLiteral("0.000"));
}

} // namespace
