// Trend data capacity, curve selection, and the export of the history grid.

#include "measure/history_export.h"
#include "measure/poll_fixture.h"
#include "measure/regular_block.h"
#include "platform/curve_selection.h"
#include "platform/workbook_export.h"
#include "platform/xlsx_export.h"
#include "support/xlsx_reader.h"

#include <QJsonObject>
#include <QSignalSpy>

using namespace dpm;

TEST(TrendData, KeepsTheNewestPointsBeyondItsCapacity) {
    measure::TrendData trend(3);
    // Point n carries n in series 0 and 10 * n in series 5, so a value read back tells both its
    // point and its series.
    for (int n = 0; n < 5; ++n)
        trend.append(QTime(12, 0, n), {double(n), 0, 0, 0, 0, double(10 * n)});
    EXPECT_EQ(trend.size(), 3);
    // Points keep their running number when older ones drop out. With room for 3 and numbers 0 to
    // 4 appended, 2, 3 and 4 remain; end_number is one past the last. Values and labels are asked
    // for by this number, not by a position from 0.
    EXPECT_EQ(trend.first_number(), 2);
    EXPECT_EQ(trend.end_number(), 5);
    EXPECT_DOUBLE_EQ(trend.value(2, 0), 2);
    EXPECT_DOUBLE_EQ(trend.value(4, 5), 40);
    EXPECT_EQ(trend.label(4), QStringLiteral("12:00:04"));
    EXPECT_TRUE(trend.label(1).isEmpty()) << "gone";
}

TEST(CurveSelection, AtLeastOneCurveStaysDrawn) {
    test::ScriptedPrompt prompt;
    platform::CurveSelection curves(prompt, measure::kSeries);
    // click returns the curves still drawn, in ascending order. All six are drawn at first, so
    // unchecking 0 leaves 1 to 5.
    EXPECT_EQ(curves.click(0, false), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(prompt.shown.isEmpty());
    for (int k = 1; k <= 4; ++k)
        curves.click(k, false);
    EXPECT_EQ(curves.shown(), std::vector<int>{5});

    int rechecked = -1;
    // Starts out non-empty, so the check below fails if the callback does not run, as well as when
    // the message comes before it.
    QStringList shown_when_rechecked{QStringLiteral("not called")};
    curves.set_rechecked([&](int k) {
        rechecked = k;
        shown_when_rechecked = prompt.shown;
    });
    // Unchecking the last curve is refused: the list stays as it was, the box is ticked again and
    // one message is shown.
    EXPECT_EQ(curves.click(5, false), std::vector<int>{5});
    EXPECT_TRUE(curves.checked(5)) << "the box is checked again";
    EXPECT_EQ(rechecked, 5);
    EXPECT_TRUE(shown_when_rechecked.isEmpty()) << "ticked again before the message";
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("至少应选择一条曲线！")});
    EXPECT_EQ(curves.click(2, true), (std::vector<int>{2, 5}));
}

class ExportTest : public test::PollFixture {};

TEST_F(ExportTest, OffersTheStampedNameAndWritesAllFourSheets) {
    const platform::Workbook& history = data->history;
    EXPECT_TRUE(poll_once());
    // The second poll moves the clock to 15:30:06, which is the time the suggested file name must
    // carry.
    now = now.addSecs(1);
    EXPECT_TRUE(poll_once());

    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    // The answer the save dialog will give, queued before the export asks for it.
    prompt.save_answers.push_back(path);
    app.preferences.set_export_folder(QStringLiteral("/home/op/数据目录"));
    ASSERT_TRUE(test::run(measure::history_export(app, data)));
    ASSERT_EQ(prompt.requests.size(), 1u);
    EXPECT_EQ(prompt.requests[0].directory, QStringLiteral("/home/op/数据目录"));
    EXPECT_EQ(prompt.requests[0].file_name, QStringLiteral("数据(240301153006)"));
    EXPECT_EQ(prompt.requests[0].extension, QStringLiteral("xlsx"));
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("导出常规数据成功！")});
    EXPECT_EQ(app.preferences.export_folder(), QStringLiteral("/home/op/数据目录"))
        << "the history export leaves the export folder as it is";

    QString error;
    // Three rows per sheet: the header and one for each of the two polls.
    const QJsonArray sheets = test::read_xlsx(path, 3, &error);
    ASSERT_EQ(sheets.size(), 4) << error.toStdString();
    for (int s = 1; s <= 4; ++s) {
        const QJsonObject sheet = sheets[s - 1].toObject();
        EXPECT_EQ(sheet[QStringLiteral("title")].toString(), history.sheet_name(s));
        const QJsonArray rows = sheet[QStringLiteral("rows")].toArray();
        ASSERT_EQ(rows.size(), 3);
        for (int r = 1; r <= 3; ++r) {
            const QJsonArray cells = rows[r - 1].toArray();
            for (int c = 1; c <= measure::kHistoryColumns; ++c) {
                // Each cell comes as a pair of value and number format. The JSON arrays count from
                // 0 and the grid from 1, hence the shifted indices.
                const QJsonArray cell = cells[c - 1].toArray();
                const QString grid = history.text(s, r, c);
                // Headers and other text are compared as strings. Numbers must equal the grid's
                // text read back, so the file holds what the grid shows and not further decimals.
                if (cell[0].isDouble()) {
                    // A number shows the grid's text through its Excel format.
                    EXPECT_DOUBLE_EQ(cell[0].toDouble(), grid.toDouble())
                        << s << ':' << r << ':' << c;
                    EXPECT_EQ(cell[1].toString(),
                              platform::excel_format(history.column_pattern(s, c)));
                } else {
                    EXPECT_EQ(cell[0].toString(), grid) << s << ':' << r << ':' << c;
                }
            }
        }
    }
}

TEST_F(ExportTest, CancelledDialogWritesNothingAndSaysNothing) {
    app.preferences.set_export_folder(dir.path());
    // No answer was queued for the save dialog, which counts as a cancel, and the job then ends as
    // not successful.
    EXPECT_FALSE(test::run(measure::history_export(app, data)));
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral(".xlsx")).size(), 0);
}

TEST_F(ExportTest, LargeHistoryIsWrittenWhileEventsKeepFlowing) {
    platform::Workbook& history = data->history;
    const int rows = 4096; // progress comes every 4096 rows
    // Rows 2 to 4096 below the header give 4 * 4096 = 16384 rows in the book, enough for the four
    // progress reports expected below.
    for (int s = 1; s <= 4; ++s)
        for (int r = 2; r <= rows; ++r) {
            history.set_stamp(s, r, 1, now.addSecs(r));
            for (int c = 2; c <= measure::kHistoryColumns; ++c)
                history.set_number(s, r, c, r * 0.01 + c);
        }
    const QString path = dir.filePath(QStringLiteral("big.xlsx"));
    // With a path given, the export needs no dialog. The job is not yet started here, so the spy
    // is connected in time for the first report.
    platform::WorkbookExport* exporter = measure::history_export(app, data, path);
    QSignalSpy progress(exporter, &platform::WorkbookExport::progress);
    int ticks = 0;
    QTimer ui;
    QObject::connect(&ui, &QTimer::timeout, [&] { ++ticks; });
    ui.start(5);
    ASSERT_TRUE(test::run(exporter));
    EXPECT_GE(progress.count(), 4) << "progress is reported along the way";
    // The last report must have the amount done equal to the total.
    EXPECT_EQ(progress.last().at(0).toLongLong(), progress.last().at(1).toLongLong());
    EXPECT_GE(ticks, 3) << "the event loop kept running during the write";
    EXPECT_TRUE(QFileInfo(path).size() > 100000);
}

TEST_F(ExportTest, CancelledWriteLeavesAnEarlierFileAsItWas) {
    const QString path = dir.filePath(QStringLiteral("keep.xlsx"));
    {
        // The inner block closes this file, and so writes it out, before the export begins.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    // More than 4096 rows, so that a progress report, and with it the abort, comes before the
    // export is done.
    for (int r = 2; r <= 20000; ++r)
        data->history.set_number(1, r, 2, r);
    platform::WorkbookExport* exporter = measure::history_export(app, data, path);
    // The export cancels itself on its first progress report, which places the abort in the middle
    // of the write rather than before it.
    QObject::connect(exporter, &platform::WorkbookExport::progress, exporter,
                     &platform::Job::abort);
    EXPECT_FALSE(test::run(exporter));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier"));
    // Hidden files are listed too, since a temporary file may have a name beginning with a dot.
    // Only keep.xlsx itself may match.
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::Files | QDir::Hidden)
                  .filter(QStringLiteral("keep"))
                  .size(),
              1)
        << "no temporary file left behind";
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(ExportTest, AnExportOutlivesTheDataItsWindowLetGo) {
    for (int r = 2; r <= 20000; ++r)
        data->history.set_number(1, r, 2, r);
    const QString path = dir.filePath(QStringLiteral("after.xlsx"));
    platform::WorkbookExport* exporter = measure::history_export(app, data, path);
    // Started before the data is let go, with enough rows that the write is still to be done when
    // the fixture drops its share.
    exporter->start();
    data.reset(); // the window closed: the export alone holds the history now
    EXPECT_TRUE(test::await(platform::ended(*exporter)));
    QString error;
    const QJsonArray sheets = test::read_xlsx(path, 20000, &error);
    ASSERT_EQ(sheets.size(), 4) << error.toStdString();
    // All 20000 rows, header included, must be there: a file that merely opens would not show that
    // the history lasted to the end of the write.
    EXPECT_EQ(sheets[0].toObject()[QStringLiteral("rows")].toArray().size(), 20000);
}
