// The grid's data, number patterns and the .xlsx export.

#include "platform/number_format.h"
#include "platform/workbook.h"
#include "platform/workbook_model.h"
#include "platform/xlsx_export.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

using namespace dpm::platform;

// Fills a Workbook through its setters, which count sheets, rows and columns from 1, and compares
// what comes back by several routes: the text getters, WorkbookModel's Qt indexes counted from 0,
// a saved and reloaded file, and an .xlsx read by another program. A column's pattern ties these
// together, since it decides how a number is held, shown and exported. The file tests also provoke
// refusals and failed writes, then check the reason given and the folder's content. A test builds
// its own books and, where it writes files, its own temporary folder, so none relies on what
// another left behind.
TEST(NumberFormat, PatternsRenderAsTheToolShowsThem) {
    // A 0 in the pattern is a digit that is printed even when it is zero, a # one that is dropped
    // when not needed: under #########0.0# 2.25 keeps both decimals and 100 keeps one, while 12
    // under ##0.## loses its point too. A value that rounds to zero loses its sign, so -0.001 at
    // two decimals reads 0.00.
    struct Case {
        double v;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {230.456, "######0.00", "230.46"},
        {0.0, "######0.00", "0.00"},
        {-1.5, "######0.000", "-1.500"},
        {-0.001, "######0.00", "0.00"},
        {1e6, "######0.00", "1000000.00"},
        {100.0, "#########0.0#", "100.0"},
        {1.5, "#########0.0#", "1.5"},
        {2.25, "#########0.0#", "2.25"},
        {0.0, "#########0.0#", "0.0"},
        {7.0, "00:", "07:"},
        {7.0, "000:", "007:"},
        {12.5, "##0.##", "12.5"},
        {12.0, "##0.##", "12"},
        {3.0, "##", "3"},
        // No number from the meter is shown so, with the pattern's prefix and suffix.
        {std::nan(""), "######0.00", "NaN"},
        {HUGE_VAL, "######0.00%", "Inf%"},
        {-HUGE_VAL, "00:", "-Inf:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_number(c.v, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected))
            << c.pattern << " " << c.v;

    // An afternoon hour tells a 24-hour clock from a 12-hour one, and month 3 with minute 30 shows
    // up any mixing of MM and mm.
    const QDateTime t(QDate(2024, 3, 1), QTime(15, 30, 5));
    EXPECT_EQ(format_stamp(t, QStringLiteral("(YYMMDDhhmmss)")), QStringLiteral("(240301153005)"));
    EXPECT_EQ(format_stamp(t, QStringLiteral("MM-DD HH:mm:ss")), QStringLiteral("03-01 15:30:05"));
}

// The export writes the value a cell shows without formatting it as text: it
// must be the very double the shown text reads as, halves and tiny values included.
TEST(NumberFormat, ShownValueIsTheShownTextsNumber) {
    // The result is a count of decimals, or -1 where such a count cannot describe the text: 00:
    // carries a suffix and 0.0.0 a second point.
    EXPECT_EQ(plain_decimals(QStringLiteral("######0.000")), 3);
    EXPECT_EQ(plain_decimals(QStringLiteral("##0")), 0);
    EXPECT_EQ(plain_decimals(QStringLiteral("00:")), -1);
    EXPECT_EQ(plain_decimals(QStringLiteral("0.0.0")), -1);
    const QString patterns[] = {QStringLiteral("0"), QStringLiteral("######0.00"),
                                QStringLiteral("##0.##"), QStringLiteral("######0.000"),
                                QStringLiteral("0.000000")};
    // Several of these are exact ties in binary, where rounding rules differ: 0.125 at two
    // decimals, 2.5 at none, 0.0625 at three. The others round to zero from below (-0.004), vanish
    // altogether (1e-30), or sit near a float's limits. As a float 99999.9999 is already 100000.
    std::vector<float> values{0.125f,  -0.125f, 230.125f,   2.5f,    -2.5f, 0.0625f,    0.005f,
                              -0.004f, 1e-30f,  16777215.f, 3.4e38f, -0.0f, 99999.9999f};
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same values on
    // each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int k = 0; k < 20000; ++k) { // spread over magnitudes 1e-6 .. 1e7
        seed = seed * 1664525u + 1013904223u;
        const float mantissa = static_cast<float>(seed % 1000000) / 1000;
        // The lowest bit gives the sign and the top four bits the power of ten: 0 to 15, taken
        // modulo 8 and less 4, is -4 to 3. With a mantissa of at most 999.999 the values stay
        // below a million.
        values.push_back((seed & 1 ? -1 : 1) * mantissa * std::pow(10.f, int(seed >> 28) % 8 - 4));
    }
    for (const QString& pattern : patterns)
        for (const float v : values) {
            const double by_text = format_number(v, pattern).toDouble();
            const auto shown = shown_value(v, plain_decimals(pattern));
            // An empty result means the caller has to go through the text. Of all the values here
            // just 3.4e38 lies above 1e9, so an empty result for any other fails. The comparison
            // has no tolerance: one bit of difference between the two doubles is an error.
            if (shown)
                ASSERT_EQ(*shown, by_text) << v << " in " << pattern.toStdString();
            else
                ASSERT_GT(std::fabs(v), 1e9) << "only huge values go by text";
        }
}

TEST(NumberFormat, LeadingNumbers) {
    struct Case {
        const char* text;
        double value;
        // Text without a leading number reads as 0, so the flag is what tells "abc" from a real
        // zero.
        bool found;
    } cases[] = {{"65", 65, true},
                 {"65.01", 65.01, true},
                 {" 0.1s", 0.1, true},
                 {"abc", 0, false},
                 {"", 0, false},
                 {"-3x", -3, true},
                 {"7.5kg", 7.5, true},
                 {".5", 0.5, true},
                 // Full-width digits typed with a Chinese input method count; other
                 // Unicode digits (Arabic-Indic here) are no digits at all.
                 {"３", 3, true},
                 {"１９２００", 19200, true},
                 {"０．５", 0.5, true},
                 {"－２", -2, true},
                 {"٣", 0, false}};
    for (const auto& c : cases) {
        bool found = false;
        EXPECT_DOUBLE_EQ(leading_number(QString::fromUtf8(c.text), &found), c.value) << c.text;
        EXPECT_EQ(found, c.found) << c.text;
    }
    // Ties go to the even neighbour: 12.5 goes down to 12 and 13.5 up to 14, where rounding halves
    // away from zero would give 13 and 14.
    EXPECT_EQ(round_even(12.5), 12);
    EXPECT_EQ(round_even(13.5), 14);
}

TEST(Workbook, PatternColumnsKeepNumbersCompactlyAndOtherTextsAsGiven) {
    Workbook book;
    book.add_sheet(QStringLiteral("A相数据"));
    book.set_column_pattern(1, 2, QStringLiteral("######0.00"));
    book.set_column_stamp(1, 1, QStringLiteral("MM-DD HH:mm:ss"));
    // In a column with a pattern this text is taken as a number, which number_at confirms below,
    // and the pattern prints it back as 230.46. "n/a" in the same column is no number and has to
    // survive as text.
    book.set_text(1, 2, 2, QStringLiteral("230.46"));
    book.set_text(1, 3, 2, QStringLiteral("n/a"));
    book.set_number(1, 4, 2, 0.0);
    book.set_stamp(1, 2, 1, QDateTime(QDate(2024, 3, 1), QTime(15, 30, 5)));
    book.set_text(1, 1, 2, QStringLiteral("电压(V)"));
    EXPECT_EQ(book.text(1, 2, 2), QStringLiteral("230.46"));
    EXPECT_EQ(book.text(1, 3, 2), QStringLiteral("n/a"));
    EXPECT_EQ(book.text(1, 4, 2), QStringLiteral("0.00"));
    EXPECT_EQ(book.text(1, 2, 1), QStringLiteral("03-01 15:30:05"));
    double v = 0;
    EXPECT_TRUE(book.number_at(1, 2, 2, &v));
    EXPECT_FALSE(book.number_at(1, 3, 2, &v));
    // Row 1 was written after row 4, so this is the highest filled row and not the latest one
    // written.
    EXPECT_EQ(book.last_row(1), 4);

    // The arguments are the sheet, then the first row and column, then the last row and column,
    // both ends included. Starting at row 2 keeps the headings, and last_row has to fall back to
    // 1.
    book.clear_range(1, 2, 1, 65536, 27);
    EXPECT_EQ(book.text(1, 2, 2), QString());
    EXPECT_EQ(book.text(1, 3, 2), QString());
    EXPECT_EQ(book.text(1, 1, 2), QStringLiteral("电压(V)"));
    EXPECT_EQ(book.last_row(1), 1);
}

TEST(Workbook, OwnFormatRoundTripsAndRefusesGarbage) {
    QTemporaryDir dir;
    Workbook book;
    book.add_sheet(QStringLiteral("一"));
    book.add_sheet(QStringLiteral("二"));
    book.set_column_pattern(2, 3, QStringLiteral("######0.000"));
    book.set_text(2, 5, 3, QStringLiteral("1.250"));
    book.set_text(1, 30, 1, QStringLiteral("/home/op/导出"));
    book.set_column_width(1, 1, 120);
    book.set_active_sheet(2);
    const QString path = dir.filePath(QStringLiteral("b.vts"));
    ASSERT_TRUE(book.save(path));

    Workbook back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.sheet_count(), 2);
    EXPECT_EQ(back.sheet_name(2), QStringLiteral("二"));
    EXPECT_EQ(back.text(2, 5, 3), QStringLiteral("1.250"));
    double v = 0;
    // The file's text "1.250" counts as a number just because column 3 got its pattern back;
    // without it the cell would be plain text.
    EXPECT_TRUE(back.number_at(2, 5, 3, &v)) << "the pattern survives";
    EXPECT_EQ(back.text(1, 30, 1), QStringLiteral("/home/op/导出"));
    EXPECT_EQ(back.column_width(1, 1), 120);
    EXPECT_EQ(back.active_sheet(), 2);

    // Each input gets a little further into the loader: no JSON at all, an object without a
    // format, an array instead of an object, a foreign format, and last the right format with one
    // cell at row -1 and one with too few entries.
    for (const char* bad :
         {"", "{}", "[1,2]", "{\"format\":\"other\"}",
          "{\"format\":\"dpm-workbook\",\"sheets\":[{\"cells\":[[-1,2,\"x\"],[1]]}]}"}) {
        Workbook w;
        const bool ok = w.load_json(QByteArray(bad)).ok();
        if (ok)
            EXPECT_EQ(w.text(1, 1, 2), QString())
                << bad; // only the last one parses; its bad cells are skipped
        else
            EXPECT_EQ(w.sheet_count(), 0) << bad;
    }
}

TEST(WorkbookModel, ShowsOneSheetAndFollowsItsChanges) {
    Workbook book;
    book.add_sheet(QStringLiteral("s"));
    book.set_row_count(1, 65536);
    book.set_column_count(1, 27);
    WorkbookModel model(&book);
    // The tester checks the model again whenever it signals a change, and Fatal aborts the program
    // at the first breach of Qt's model rules. It has to exist before the set_text below for that
    // change to be checked.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 65536);
    EXPECT_EQ(model.columnCount(), 27);
    book.set_text(1, 65536, 27, QStringLiteral("last"));
    EXPECT_EQ(model.index(65535, 26).data().toString(), QStringLiteral("last"));
    EXPECT_EQ(model.headerData(26, Qt::Horizontal).toString(), QStringLiteral("AA"));
}

TEST(XlsxExport, EverySheetWithItsNamesAndTextsReadsBack) {
    QTemporaryDir dir;
    Workbook book;
    for (const char* name : {"A相数据", "B相数据"}) {
        const int s = book.add_sheet(QString::fromUtf8(name));
        book.set_column_pattern(s, 2, QStringLiteral("######0.00"));
        book.set_text(s, 1, 1, QStringLiteral("时间"));
        book.set_text(s, 1, 2, QStringLiteral("电压(V)"));
        book.set_text(s, 2, 1, QStringLiteral("03-01 15:30:05"));
        book.set_text(s, 2, 2, QStringLiteral("230.10"));
        // A value the meter sent as no number goes out as the grid shows it.
        book.set_number(s, 3, 2, std::nan(""));
    }
    const QString path = dir.filePath(QStringLiteral("数据(240301153005).xlsx"));
    ASSERT_TRUE(write_xlsx(book, path));

    // Read back with an independent reader (Debian's openpyxl).
    QProcess py;
    // The path goes to Python as an argument of its own, with no shell between, so its brackets
    // and Chinese characters need no quoting.
    py.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, openpyxl\n"
                        "wb = openpyxl.load_workbook(sys.argv[1])\n"
                        "for ws in wb: print(ws.title, ws['A1'].value, ws['B1'].value, "
                        "ws['A2'].value, ws['B2'].value, ws['B2'].number_format, ws['B3'].value, "
                        "sep='|')\n"),
         path});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(py.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    // 230.1 without its trailing zero shows that the cell went out as a number, with 0.00 as its
    // number format, and not as the text "230.10". NaN in this spelling is text, as Python prints
    // a float of that kind as nan.
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(),
              (QStringList{"A相数据|时间|电压(V)|03-01 15:30:05|230.1|0.00|NaN",
                           "B相数据|时间|电压(V)|03-01 15:30:05|230.1|0.00|NaN"})
                  .join(QLatin1Char('\n'))
                  .toStdString());
}

TEST(XlsxExport, BooksTheFormatRefusesEndWithTheirReasonAndLeaveTheOldFile) {
    struct Case {
        const char* name;
        QStringList sheets;
        QString cell;
        // A fragment the error has to contain. For the overlong text it is the cell's place, row 1
        // and column 1, so that the user can find it.
        const char* reason;
    } cases[] = {
        {"duplicate sheet name", {"A相数据", "A相数据"}, "x", "sheet name not allowed"},
        {"bracket in the name", {"[A]"}, "x", "sheet name not allowed"},
        {"name over 31 characters", {QString(32, QLatin1Char('n'))}, "x", "sheet name not allowed"},
        {"text over 32767 characters", {"A"}, QString(40000, QLatin1Char('t')), "!R1C1"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.xlsx"));
        {
            // The inner scope closes the file, and so flushes it, before the export goes for the
            // same path.
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("earlier export");
        }
        Workbook book;
        // The book itself takes these names and texts; the refusal comes when they are written as
        // .xlsx.
        for (const QString& name : c.sheets)
            book.set_text(book.add_sheet(name), 1, 1, c.cell);
        const auto written = write_xlsx(book, path);
        ASSERT_FALSE(written) << c.name;
        EXPECT_TRUE(written.error().contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << written.error().toStdString();
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("earlier export")) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << c.name << ": no temporary file";
    }
}

TEST(WorkbookModel, HeaderRowBecomesTheColumnHeadersAndNumbersAlignRight) {
    Workbook book;
    book.add_sheet(QStringLiteral("A相数据"));
    book.set_row_count(1, 100);
    book.set_column_count(1, 3);
    book.set_column_pattern(1, 2, QStringLiteral("######0.00"));
    book.set_text(1, 1, 1, QStringLiteral("时间"));
    book.set_text(1, 1, 2, QStringLiteral("电压(V)"));
    book.set_text(1, 2, 1, QStringLiteral("03-01 15:30:05"));
    book.set_text(1, 2, 2, QStringLiteral("230.10"));
    WorkbookModel model(&book);
    model.set_header_row(true);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 99);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("时间"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("C")) << "empty name";
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toInt(), 2) << "rows keep their sheet numbers";
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("230.10"));
    // The role's value can carry a vertical part as well, so the mask leaves the horizontal one
    // for the comparison.
    const auto align = [&](int row, int col) {
        return model.index(row, col).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(align(0, 1), Qt::AlignRight);
    EXPECT_EQ(align(0, 0), Qt::AlignLeft);

    // The spy has to be connected before the change. A write to sheet row 1 must reach the views
    // as one header change, since that row is no longer among the model's rows.
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    book.set_text(1, 1, 3, QStringLiteral("电流(A)"));
    EXPECT_EQ(headers.count(), 1);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("电流(A)"));
}

TEST(Workbook, FilesThatAreNotOursOrTooFarOutAreRefusedQuickly) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.vts"));
    // Opening a FIFO that has no writer blocks, and /dev/zero never ends, so the loader has to
    // look at the kind of file before it reads; otherwise this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.vts"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this lambda
    // returns the path.
    auto file = [&](const char* name, const QByteArray& content) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    };
    // Left open on purpose: each use adds its cells and the closing brackets, and the truncated
    // case leaves those out.
    const QByteArray head =
        R"({"format":"dpm-workbook","version":1,"sheets":[{"name":"s","cells":)";
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {fifo, "not a regular file"},
        {zero, "not a regular file"},
        {file("far.vts", head + "[[1048576,16384,\"x\"]]}]}"), "beyond row 65536 or column 256"},
        {file("huge.vts", QByteArray(Workbook::kMaxFileBytes + 1, ' ')), "larger than"},
        {file("truncated.vts", head + "[[1,1,"), "garbage"},
        {dir.filePath(QStringLiteral("missing.vts")), "no such file"},
    };
    for (const auto& c : cases) {
        Workbook book;
        const auto loaded = book.load(c.path);
        ASSERT_FALSE(loaded) << c.reason;
        // "garbage" stands for the JSON parser's own message, whose wording is not checked; that
        // the load fails and leaves no sheet is.
        if (QByteArray(c.reason) != "garbage") {
            EXPECT_TRUE(loaded.error().contains(QString::fromLatin1(c.reason)))
                << loaded.error().toStdString();
        }
        EXPECT_EQ(book.sheet_count(), 0);
    }

    // Numbers stored as JSON numbers read as their text; a far column key is no column;
    // saving costs what the file holds.
    Workbook book;
    // Row 65536 and column 256 are the last ones accepted. The column key 2147483647 is the
    // largest 32-bit int, so it must not become an index or a size.
    ASSERT_TRUE(
        book.load(file("numbers.vts", head + R"([[20,1,3],[22,1,19200.5],[65536,256,"far"]],)"
                                             R"("columns":{"2147483647":{"width":9}}}]})")));
    EXPECT_EQ(book.text(1, 20, 1), QStringLiteral("3"));
    EXPECT_EQ(book.text(1, 22, 1), QStringLiteral("19200.5"));
    EXPECT_EQ(book.text(1, 65536, 256), QStringLiteral("far"));
    const QJsonArray cells =
        QJsonDocument::fromJson(book.to_json()).object()["sheets"][0]["cells"].toArray();
    EXPECT_EQ(cells.size(), 3);
}

TEST(XlsxExport, WritesThroughALinkAndNeverOverADevice) {
    QTemporaryDir dir;
    Workbook book;
    book.set_text(book.add_sheet(QStringLiteral("s")), 1, 1, QStringLiteral("x"));
    const QString target = dir.filePath(QStringLiteral("target.xlsx"));
    const QString link = dir.filePath(QStringLiteral("link.xlsx"));
    // The target does not exist yet, so the export has to follow a dangling link and create the
    // file at its far end. Renaming a finished file over the link would replace the link itself.
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(write_xlsx(book, link));
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays a link";
    EXPECT_GT(QFileInfo(target).size(), 0);

    const QString to_device = dir.filePath(QStringLiteral("null.xlsx"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), to_device));
    const auto refused = write_xlsx(book, to_device);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains(QStringLiteral("not a regular file")))
        << refused.error().toStdString();
    EXPECT_FALSE(write_xlsx(book, QStringLiteral("/dev/null")));
    // QDir::System is needed to list the link to a device, which does not count as a file. The
    // three entries are the target, its link and null.xlsx; a fourth would be a leftover.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
}

// An export killed in the middle leaves its hidden temporary file: the next
// export into that folder removes ours once old, and nothing else.
TEST(FileFaults, TheNextExportRemovesStaleTemporariesOfOurs) {
    QTemporaryDir dir;
    const QDateTime two_hours_ago = QDateTime::currentDateTime().addSecs(-7200);
    // Removal takes a leading dot, .xlsx, and then a dot with six more characters, together with
    // age; the last case has seven. None of the names belongs to new.xlsx, so the sweep covers
    // leftovers of other exports too.
    struct Case {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {".记录(240301153005).xlsx.aB3xYz", true, true},
        {".数据.xlsx.Q1w2E3", false, false}, // another export may be writing it
        {".notes.txt.aB3xYz", true, false},  // not one of ours
        {"report.xlsx.aB3xYz", true, false}, // not hidden: the user's
        {".x.xlsx.aB3xYzz", true, false},
    };
    for (const Case& c : cases) {
        QFile f(dir.filePath(QString::fromUtf8(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (c.old) ASSERT_TRUE(f.setFileTime(two_hours_ago, QFileDevice::FileModificationTime));
    }
    Workbook book;
    book.set_text(book.add_sheet(QStringLiteral("s")), 1, 1, QStringLiteral("x"));
    ASSERT_TRUE(write_xlsx(book, dir.filePath(QStringLiteral("new.xlsx"))));
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromUtf8(c.name))), !c.removed) << c.name;
}

TEST(FileFaults, FailedWritesKeepTheEarlierFileAndLeaveNoTemporaryOne) {
    Workbook book;
    const int s = book.add_sheet(QStringLiteral("s"));
    book.set_column_pattern(s, 2, QStringLiteral("######0.00"));
    // Enough rows for both files to outgrow the 4096-byte limit set below; a small book would be
    // written whole and the fault would not show.
    for (int r = 1; r <= 3000; ++r) {
        book.set_text(s, r, 1, QStringLiteral("03-01 15:30:05"));
        book.set_number(s, r, 2, r * 1.5);
    }
    struct Case {
        const char* name;
        // A fault either changes the surroundings or points folder elsewhere. The earlier files
        // stay in dir, which is where they are read back.
        std::function<void(QTemporaryDir&, QString& folder)> fault;
        std::function<void()> undo;
    } cases[] = {
        {"folder vanished",
         [](QTemporaryDir& d, QString& folder) { folder = d.filePath(QStringLiteral("gone")); },
         [] {}},
        {"file system full (file size limit)",
         [](QTemporaryDir&, QString&) {
             // By default this signal ends the process when a write passes the limit. Ignored, it
             // lets the write fail with an error that the code under test has to handle.
             std::signal(SIGXFSZ, SIG_IGN);
             // Just the soft limit is lowered. The hard one stays unlimited, because an ordinary
             // process could not raise it again in undo.
             const rlimit small{4096, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [] {
             const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &none);
         }},
        {"read-only folder",
         [](QTemporaryDir& d, QString&) {
             QFile::setPermissions(d.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         },
         [] {}},
    };
    for (const Case& c : cases) {
        if (QByteArray(c.name) == "read-only folder" && ::geteuid() == 0)
            continue; // root writes anyway
        QTemporaryDir dir;
        QString folder = dir.path();
        const QString xlsx = dir.filePath(QStringLiteral("old.xlsx"));
        const QString vts = dir.filePath(QStringLiteral("para.vts"));
        for (const QString& p : {xlsx, vts}) {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        c.fault(dir, folder);
        const auto exported = write_xlsx(book, QDir(folder).filePath(QStringLiteral("old.xlsx")));
        const auto saved = book.save(QDir(folder).filePath(QStringLiteral("para.vts")));
        // Undone before the first ASSERT, which would leave the test at once and keep the limit
        // for everything that runs after it.
        c.undo();
        // Without write permission the temporary folder could not be emptied and removed at the
        // end.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        ASSERT_FALSE(exported) << c.name;
        EXPECT_FALSE(exported.error().isEmpty()) << c.name << ": the reason is given";
        EXPECT_FALSE(saved) << c.name;
        for (const QString& p : {xlsx, vts}) {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(f.readAll(), QByteArray("earlier")) << c.name << ' ' << p.toStdString();
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
            << c.name << ": no temporary file left";
    }
}
