// The regular poll over the virtual meter: page check, the four blocks into
// both grids, the chart point, periodic polling, stop, a window that goes
// away, history rows and clear.

#include "measure/history_journal.h"
#include "measure/poll_fixture.h"
#include "measure/regular_block.h"
#include "platform/number_format.h"

#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <limits>

#include <sys/stat.h>

using namespace dpm;
using dpm::measure::RegularPoll;
using dpm::platform::format_number;

namespace {

// These texts are compared with the recorded messages word for word. One poll puts kRunning first
// and then kSuccess once for each block read, so a good poll leaves five messages and a failed
// block ends the list with kFailure.
const QString kRunning = QStringLiteral("召测静态参数:进行中，请等待!");
const QString kSuccess = QStringLiteral("召测静态参数:成功!");
const QString kFailure = QStringLiteral("召测静态参数:失败!");

// Requests of one poll: 1 page select, 2 page read, then one per block.
float block_value(meter::MeterImage& image, int sheet, int k) {
    // Sheets count from 1 and values from 0, and each float takes two addresses. Sheet 2, value 3
    // is therefore read at kBlockStart[1] + 6. The tests below that set single floats use the same
    // sum written out.
    return image.get_float(measure::kBlockStart[static_cast<std::size_t>(sheet - 1)] + 2 * k);
}

} // namespace

TEST(RegularPollDelay, IntervalIsDelayTimesThousandPlusOneUpTo65Seconds) {
    // 0.1 s gives 0.1 * 1000 + 1 = 101 ms. 1e3 is read with its exponent, as 1000 s, and so
    // refused. Text without a number counts as zero and gives 1 ms, as does a negative delay,
    // while blanks in front and a unit behind are ignored: " 2 s" gives 2001.
    const struct {
        const char* text;
        std::optional<int> interval;
    } cases[] = {
        {"0.1", 101}, {"65", 65001}, {"65.01", std::nullopt}, {"1e3", std::nullopt},
        {"abc", 1},   {"", 1},       {" 2 s", 2001},          {"-3", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegularPoll::interval_for(QString::fromUtf8(c.text)), c.interval) << c.text;
}

class PollTest : public test::PollFixture {};

TEST_F(PollTest, DelayAbove65SecondsIsRefusedBeforeAnythingIsSent) {
    // The fixture asks interval_for before it creates the job, so a refused delay yields null, one
    // message and no request on the line.
    EXPECT_EQ(start(true, QStringLiteral("65.01")), nullptr);
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("延时时间最大1分钟！")});
    EXPECT_EQ(faults.requests(), 0);
    EXPECT_TRUE(progress.messages.isEmpty());

    // The limit itself is still accepted: 65 * 1000 + 1 = 65001 ms.
    RegularPoll* poll = start(true, QStringLiteral("65"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return poll->state() == RegularPoll::State::Polling; }));
    EXPECT_EQ(poll->Timer2().interval(), 65001);
    stop(poll);
}

TEST_F(PollTest, SinglePollFillsBothGridsAndAddsOneChartPoint) {
    const platform::Workbook& values = data->values;
    const platform::Workbook& history = data->history;
    const measure::TrendData& trend = data->trend;
    image.set_float(measure::kBlockStart[0], 0.0f);     // A: 0 V
    image.set_float(measure::kBlockStart[1] + 2, 0.0f); // B: 0 A
    // Value 2 of sheet 3, since 4 / 2 = 2. It is negative and has a third decimal, so both the
    // sign and the rounding to -1234.57 show up in the grid.
    image.set_float(measure::kBlockStart[2] + 4, -1234.567f);
    // Values 3 and 4 of the fourth block are not finite. The poll must still count as good and
    // carry them into both grids as text.
    image.set_float(measure::kBlockStart[3] + 6, std::numeric_limits<float>::quiet_NaN());
    image.set_float(measure::kBlockStart[3] + 8, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(poll_once());

    EXPECT_TRUE(prompt.shown.isEmpty());
    // One success message comes per block, not per poll, and each of them starts the wait dialog's
    // closing timer, hence four timers.
    EXPECT_EQ(progress.messages, (QStringList{kRunning, kSuccess, kSuccess, kSuccess, kSuccess}));
    EXPECT_EQ(progress.close_timers, 4);
    // hist_row is the last row written. It starts at 1, the header row, so the first poll lands in
    // row 2.
    EXPECT_EQ(data->hist_row, 2);
    // Page select, page read and four blocks: 2 + 4 = 6 requests, which also shows that nothing
    // had to be repeated.
    EXPECT_EQ(faults.requests(), 6);

    for (int s = 1; s <= 4; ++s) {
        for (int k = 0; k < measure::kBlockValues; ++k) {
            // One layout entry serves both grids: row and col place the value in the values grid,
            // history_col in the history row, and pattern formats it for both. The layout is the
            // same for all four sheets.
            const auto& cell = measure::kBlockLayout[static_cast<std::size_t>(k)];
            // The expected text is worked out from the meter image, not from the other grid, so an
            // error common to both grids would still be found.
            const QString expected =
                format_number(block_value(image, s, k), QString::fromLatin1(cell.pattern));
            ASSERT_EQ(values.text(s, cell.row, cell.col), expected)
                << "sheet " << s << " value " << k;
            ASSERT_EQ(history.text(s, 2, cell.history_col), expected)
                << "sheet " << s << " value " << k;
        }
        // Column 1 holds the time stamp, taken from the fixture's fixed clock, and every sheet
        // gets the same one for a poll.
        EXPECT_EQ(history.text(s, 2, 1), QStringLiteral("03-01 15:30:05"));
        EXPECT_EQ(history.text(s, 1, 2), QStringLiteral("电压(V)")) << "headers stay";
    }
    EXPECT_EQ(values.text(1, 2, 3), QStringLiteral("0.00"));
    EXPECT_EQ(values.text(3, 2, 7), QStringLiteral("-1234.57"));
    // A value that is no number is shown so, never as a plausible 0.00.
    const auto& nan_cell = measure::kBlockLayout[3];
    const auto& inf_cell = measure::kBlockLayout[4];
    EXPECT_EQ(values.text(4, nan_cell.row, nan_cell.col), QStringLiteral("NaN"));
    EXPECT_EQ(history.text(4, 2, inf_cell.history_col), QStringLiteral("-Inf"));
    EXPECT_EQ(values.text(1, 2, 2), QStringLiteral("A相电压(V):")) << "labels stay";
    // The history's selection is expected on the row just written, column 1.
    EXPECT_EQ(history.active_cell(4), std::make_pair(2, 1));

    ASSERT_EQ(trend.size(), 1);
    // The chart's series run in pairs of voltage and current per phase: series 0 is the A voltage,
    // series 3 the B current (2 * 1 + 1) and series 4 the C voltage (2 * 2).
    EXPECT_DOUBLE_EQ(trend.value(0, 0), 0.01) << "0 V is charted as 0.01";
    EXPECT_DOUBLE_EQ(trend.value(0, 3), 0.001) << "0 A is charted as 0.001";
    EXPECT_DOUBLE_EQ(trend.value(0, 4), values.text(3, 2, 3).toDouble())
        << "charted as the grid rounds it";
    EXPECT_EQ(trend.label(0), QStringLiteral("15:30:05"));

    // Moving the clock by a second gives the second poll a stamp of its own, so row 3 can be told
    // from a rewritten row 2.
    now = now.addSecs(1);
    EXPECT_TRUE(poll_once());
    EXPECT_EQ(data->hist_row, 3);
    EXPECT_EQ(history.text(1, 3, 1), QStringLiteral("03-01 15:30:06"));
    EXPECT_EQ(trend.size(), 2);
}

TEST_F(PollTest, SilentBlockCEndsThePollAfterAAndB) {
    // Requests count from 1: page select, page read, A, B, then C as the fifth. Numbers 5 to 7 are
    // C's first attempt and its two repeats; silencing fewer would let a repeat succeed.
    for (int r : {5, 6, 7})
        faults.at(r, test::silent());
    EXPECT_FALSE(poll_once());

    EXPECT_EQ(progress.messages.last(), kFailure);
    // 2 for the page check, 2 for A and B, 3 for C. An eighth request would mean the poll went on
    // to the total after C had failed.
    EXPECT_EQ(faults.requests(), 7) << "three attempts for C, none for the total";
    // Blocks are written to the grids as they arrive, so A and B keep their values and their
    // history rows although the poll as a whole fails.
    for (int s : {1, 2}) {
        EXPECT_FALSE(data->values.text(s, 2, 3).isEmpty());
        EXPECT_FALSE(data->history.text(s, 2, 1).isEmpty());
    }
    for (int s : {3, 4}) {
        EXPECT_TRUE(data->values.text(s, 2, 3).isEmpty());
        // Every column is checked, the time stamp included: a sheet whose block was not read must
        // not get a row holding only a time.
        for (int c = 1; c <= measure::kHistoryColumns; ++c)
            EXPECT_TRUE(data->history.text(s, 2, c).isEmpty());
    }
    EXPECT_EQ(data->trend.size(), 0) << "no chart point for a failed poll";
}

// silent_requests are counted from the start of a poll, and position is the page the meter
// reports. A case sets one or the other: either the line stays silent or the meter answers with
// the wrong page.
struct PageCase {
    const char* name;
    std::vector<int> silent_requests;
    std::optional<std::int32_t> position;
    const char* message;
};

// The fixture adds only the parameter; the test body runs once for each PageCase listed below it.
class PageCheckTest : public test::PollFixture, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageCheckTest, FailureIsSaidAndNoBlockIsRead) {
    const PageCase& c = GetParam();
    for (int r : c.silent_requests)
        faults.at(r, test::silent());
    // Set before the poll starts, because the page is read in the second request.
    image.set_reported_position(c.position);

    EXPECT_FALSE(poll_once());
    EXPECT_EQ(prompt.shown, QStringList{QString::fromUtf8(c.message)});
    // The wait dialog ends with the failure, not on "进行中".
    EXPECT_EQ(progress.messages, (QStringList{kRunning, QString::fromUtf8(c.message)}));
    // A failed page check starts the closing timer once, where a good poll starts it once per
    // block.
    EXPECT_EQ(progress.close_timers, 1);
    // Row 1 is the header, so hist_row staying at 1 means no history row was begun.
    EXPECT_EQ(data->hist_row, 1);
    EXPECT_EQ(data->trend.size(), 0);
    EXPECT_TRUE(data->values.text(1, 2, 3).isEmpty());
    // The job ends as failed, yet polled is not emitted: that signal reports block reads, and none
    // was tried. Listeners such as the journal hear nothing of a failed page check.
    EXPECT_TRUE(polled.empty());

    // A periodic start ends halted: "停止" stays, no timer, until stop.
    faults.clear();
    // The request numbers are shifted by the count so far, so that 1 again means the first request
    // of the coming poll. The count does not change within this loop, since nothing is sent here.
    for (int r : c.silent_requests)
        faults.at(r + faults.requests(), test::silent());
    // Held through a QPointer because the job deletes itself once it has ended; the null check
    // after the stop relies on that.
    const QPointer<RegularPoll> poll = start(true, QStringLiteral("0.1"));
    // Unlike a single poll, a periodic one does not end on a failed page check. It waits in
    // Halted, still running, and needs a stop to go away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return poll->state() == RegularPoll::State::Halted; }));
    EXPECT_FALSE(poll->Timer2().isActive());
    EXPECT_TRUE(poll->running()) << "until the operator presses 停止";
    // Counted before the stop, to show that stopping a halted poll sends nothing more.
    const int requests = faults.requests();
    stop(poll);
    EXPECT_TRUE(poll.isNull());
    EXPECT_EQ(faults.requests(), requests);
}

// One unanswered select is enough to fail, while the page read is tried three times, so requests
// 2, 3 and 4 must all stay silent. Position3 needs no silence, because the meter answers with a
// page the poll rejects.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageCheckTest,
    ::testing::Values(PageCase{"Position3", {}, 3, "页面位置为第3页，请重新定位！"},
                      PageCase{"SelectFails", {1}, std::nullopt, "锁定0页数据失败！"},
                      PageCase{
                          "PositionUnreadable", {2, 3, 4}, std::nullopt, "召测页面信息失败！"}),
    [](const auto& info) { return std::string(info.param.name); });

// An adapter whose device is gone: the message, the wait dialog and the
// monitor's line say why, in the operator's words.
TEST_F(PollTest, AMissingDeviceIsNamedInTheMessageAndTheMonitor) {
    // A path in the test's folder at which no device exists. COM2 is mapped to it and then chosen
    // in the settings, so the default COM1 stays as the fixture set it up.
    const QString missing = dir.filePath(QStringLiteral("ttyUSB9"));
    ports.set(2, missing);
    configure([](link::LinkSettings& s) { s.com_port = 2; });
    EXPECT_FALSE(poll_once());
    // The message has two lines: the step that failed, then the cause with the device path. The
    // wait dialog must end on exactly the same text.
    const QString said = QStringLiteral("锁定0页数据失败！\n串口设备不存在：") + missing;
    EXPECT_EQ(prompt.shown, QStringList{said});
    EXPECT_EQ(progress.messages.last(), said);
    // Only error entries are gathered, so the frames themselves cannot satisfy the check that
    // follows.
    QStringList lines;
    for (const auto& e : app.traffic.entries())
        if (e.is_error()) lines << link::frame_meaning(e);
    EXPECT_TRUE(lines.contains(QStringLiteral("链路故障：串口设备不存在：") + missing))
        << lines.join(QLatin1Char('|')).toStdString();
}

TEST_F(PollTest, PeriodicPollingSkipsTicksWhileAPollRunsAndStopsOnStop) {
    RegularPoll* poll = start(true, QStringLiteral("0")); // 1 ms: ticks fall due during every poll
    ASSERT_TRUE(QTest::qWaitFor([&] { return poll->state() == RegularPoll::State::Polling; }));
    EXPECT_EQ(poll->Timer2().interval(), 1);
    // "停止" between two polls, right after the fifth.
    QObject::connect(poll, &RegularPoll::polled, &receiver, [&] {
        // The fixture's own handler was connected first, in start(), and Qt calls handlers in the
        // order of connection. The fifth outcome is therefore already in the list when its size is
        // read here.
        if (polled.size() == 5) poll->stop();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return polled.size() >= 5; }, 5000));
    ASSERT_TRUE(test::settle(app));

    const int polls = static_cast<int>(polled.size());
    // A tick that started a transaction while the line was busy would show up as a failed poll.
    EXPECT_EQ(good_polls(), polls) << "no tick started a second transaction";
    // The page check is made once at the start, not before each poll: five polls take 2 + 4 * 5 =
    // 22 requests.
    EXPECT_EQ(faults.requests(), 2 + 4 * polls);
    EXPECT_EQ(data->hist_row, 1 + polls);
    // The wait is expected to time out: the condition is a change in the count, and 100 ms would
    // cover many ticks of a 1 ms timer.
    EXPECT_FALSE(QTest::qWaitFor([&] { return faults.requests() != 2 + 4 * polls; }, 100))
        << "nothing is sent after stop";
}

TEST_F(PollTest, StopDuringAWaitEndsThePollWithoutFurtherReads) {
    for (int r : {4, 5, 6})
        faults.at(r, test::silent()); // block B stays unanswered
    link::EngineOptions slow;         // 1000 ms: the stop comes first
    RegularPoll* poll = start(true, QStringLiteral("0"), slow);
    // The poll is the timer's context object, so the call is dropped if the job is deleted before
    // the 300 ms are over.
    QTimer::singleShot(300, poll, [poll] { poll->stop(); });
    // A stop in the middle of a poll still reports that poll, as not good.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !polled.empty(); }, 3000));
    ASSERT_TRUE(test::settle(app));

    EXPECT_FALSE(polled.front().first);
    EXPECT_FALSE(app.line.busy());
    // Select, page read, A and B make four. The stop comes while B's first answer is awaited and
    // must cancel its repeats.
    EXPECT_EQ(faults.requests(), 4) << "B's first attempt only";
    // Block A had been stored before the stop and keeps its row; B has none.
    EXPECT_FALSE(data->history.text(1, 2, 1).isEmpty());
    EXPECT_TRUE(data->history.text(2, 2, 1).isEmpty());
    EXPECT_FALSE(progress.messages.contains(kFailure)) << "a stop is no failure";
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(PollTest, WindowGoneDuringAWaitLeavesNothingWaiting) {
    // The window goes away while block B waits (page check, A, then B's first
    // attempt) and again during the page check: it aborts its poll and lets
    // go of the data; the poll winds down on its own and tells nobody.
    struct Case {
        // periodic also picks the expected count below: the periodic case is cut off at its first
        // request, the single one at its fourth.
        const char* name;
        std::vector<int> silent;
        bool periodic;
    } cases[] = {{"during block B", {4, 5, 6}, false}, {"during the page check", {1}, true}};
    for (const Case& c : cases) {
        faults.clear();
        // Both the silenced numbers and the expected count are taken relative to this, as the two
        // cases share one line.
        const int before = faults.requests();
        for (int r : c.silent)
            faults.at(before + r, test::silent());
        // The delay text has no effect when periodic is false. The default options give an answer
        // time long enough for the window to go away within it.
        const QPointer<RegularPoll> poll =
            start(c.periodic, QStringLiteral("0"), link::EngineOptions{});
        QTimer::singleShot(200, [&] {
            // Disconnected before the abort, so that nothing the abort sets off can still reach
            // the receiver.
            poll->disconnect(&receiver);
            poll->abort();
            data.reset(); // the window's share of the data is gone
        });
        // The job must delete itself, for nobody is left to do it. A null pointer here shows that
        // it neither hangs in its wait nor is kept alive by the lost data.
        ASSERT_TRUE(QTest::qWaitFor([&] { return poll.isNull(); }, 3000)) << c.name;
        EXPECT_FALSE(app.line.busy()) << c.name;
        EXPECT_TRUE(prompt.shown.isEmpty()) << c.name << ": nothing to tell a closed window";
        // Four requests when block B was waiting, one when the page select was: the abort must not
        // be followed by a repeat.
        EXPECT_EQ(faults.requests(), before + (c.periodic ? 1 : 4)) << c.name;
        // The next start() passes this pointer to a new job, so it needs fresh data, as a newly
        // opened window would have.
        data = *measure::MeasureData::create();
    }
    EXPECT_TRUE(poll_once()) << "the link works for the next window";
    EXPECT_EQ(data->trend.size(), 1);
}

TEST_F(PollTest, HistoryRowsStopAt65536AndKeepOverwritingIt) {
    // Set by hand to one row before the last, in place of 65534 real polls.
    data->hist_row = 65535;
    EXPECT_TRUE(poll_once());
    EXPECT_EQ(data->hist_row, 65536);
    EXPECT_EQ(data->history.text(1, 65536, 1), QStringLiteral("03-01 15:30:05"));
    // Ten seconds later the stamp changes from 15:30:05 to 15:30:15, which tells an overwritten
    // row from one left alone.
    now = now.addSecs(10);
    EXPECT_TRUE(poll_once());
    EXPECT_EQ(data->hist_row, 65536);
    EXPECT_EQ(data->history.text(1, 65536, 1), QStringLiteral("03-01 15:30:15"));
    // The row after the limit stays empty, so the cap holds for the cells written and not just for
    // the counter.
    EXPECT_TRUE(data->history.text(1, 65537, 1).isEmpty());
}

// "清除数据" with sheet B shown: no sheet may then hold rows of before and after.
TEST_F(PollTest, ClearEmptiesEverySheetAndTheNextPollWritesRow2Everywhere) {
    const platform::Workbook& history = data->history;
    // Two polls fill rows 2 and 3, so that the clear has more than one row to remove.
    EXPECT_TRUE(poll_once());
    now = now.addSecs(1);
    EXPECT_TRUE(poll_once());
    ASSERT_EQ(data->hist_row, 3);

    // Another sheet than the first is made active, because a clear that touched only the active
    // sheet would pass for sheet 2 and fail for the rest.
    data->history.set_active_sheet(2);
    data->clear_history();
    // Back to the header row, from which the next poll again writes row 2.
    EXPECT_EQ(data->hist_row, 1);
    for (int s = 1; s <= 4; ++s) {
        EXPECT_TRUE(history.text(s, 2, 1).isEmpty()) << s;
        EXPECT_TRUE(history.text(s, 3, 27).isEmpty()) << s;
        EXPECT_EQ(history.text(s, 1, 1), QStringLiteral("时间")) << "the header row stays";
    }

    now = now.addSecs(1);
    EXPECT_TRUE(poll_once());
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(history.text(s, 2, 1), QStringLiteral("03-01 15:30:07")) << s;
        // Only one poll has run since the clear, so anything in row 3 would be a leftover of the
        // second poll.
        EXPECT_TRUE(history.text(s, 3, 1).isEmpty()) << "no row of before the clear: " << s;
    }
}

TEST_F(PollTest, JournalAppendsEveryPollsRowsToTheDaysFileAndReportsAFolderOnce) {
    const platform::Workbook& history = data->history;
    // This local folder hides the fixture's dir, so the journal's files stay apart from the device
    // links.
    QTemporaryDir dir;
    QString folder = dir.path();
    // The folder comes through a callback that reads the local variable, which lets the test
    // change it later while the journal lives on.
    measure::HistoryJournal journal(history, prompt, app.clock, [&] { return folder; });
    // The journal is connected after the poll has started. This works because the outcome comes
    // later, from the event loop that await runs.
    auto poll_with_journal = [&] {
        RegularPoll* poll = start(false);
        QObject::connect(poll, &RegularPoll::polled, &journal, &measure::HistoryJournal::polled);
        return test::await(platform::ended(*poll));
    };
    EXPECT_TRUE(poll_with_journal());
    // path() names a file even while the journal is off, so its absence on disk can be checked.
    // This first poll fills history row 2 and is not journalled.
    EXPECT_FALSE(QFileInfo::exists(journal.path())) << "off unless turned on";

    journal.set_enabled(true);
    // These polls fill history rows 3 to 5, with stamps from 15:30:06 to 15:30:08.
    for (int k = 0; k < 3; ++k) {
        now = now.addSecs(1);
        EXPECT_TRUE(poll_with_journal());
    }
    const QString first_day = dir.filePath(QStringLiteral("数据日志(240301).csv"));
    ASSERT_EQ(journal.path(), first_day);
    QFile f(first_day);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is read while the journal is still switched on, so its rows must have reached the
    // disk after each poll.
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "a byte order mark for Excel";
    const QStringList lines =
        QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One header and four sheets for each of three polls: 13 lines. The header must not be
    // repeated between polls.
    ASSERT_EQ(lines.size(), 1 + 3 * 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("数据表,时间,电压(V),电流(A),")))
        << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QLatin1Char('\n'))) << "the header is one line";
    EXPECT_TRUE(lines[0].contains(QStringLiteral(",无功功率(Var),"))) << lines[0].toStdString();
    for (int k = 0; k < 3; ++k)
        for (int s = 1; s <= 4; ++s)
            EXPECT_EQ(lines[1 + 4 * k + (s - 1)],
                      measure::history_csv_line(history, s, 3 + k, history.sheet_name(s)));
    // Index 12 is the last line: third poll, fourth sheet, 1 + 4 * 2 + 3.
    EXPECT_TRUE(lines[12].startsWith(QStringLiteral("平均数据,03-01 15:30:08,")))
        << lines[12].toStdString();

    now = now.addDays(1); // a new day, a new file with its own header
    EXPECT_TRUE(poll_with_journal());
    EXPECT_EQ(journal.path(), dir.filePath(QStringLiteral("数据日志(240302).csv")));
    EXPECT_TRUE(QFileInfo(journal.path()).size() > 0);

    // An export elsewhere does not move the day's rows: the folder is the one
    // the journal was switched on with.
    const QString today = journal.path();
    folder = dir.filePath(QStringLiteral("exports"));
    // Switching the journal on fixes the folder; the callback's new answer counts only when it is
    // switched on again.
    EXPECT_EQ(journal.path(), today);
    journal.set_enabled(false);

    // This folder is not created, so every write fails. The journal is switched off and on again
    // to make it take the new folder.
    folder = dir.filePath(QStringLiteral("gone"));
    journal.set_enabled(true);
    int good = 0;
    for (int k = 0; k < 3; ++k)
        good += poll_with_journal();
    // The poll's result must not depend on the journal: three failed writes, three good polls and
    // a single message.
    EXPECT_EQ(good, 3) << "polling goes on";
    ASSERT_EQ(prompt.shown.size(), 1) << "reported once";
    EXPECT_TRUE(prompt.shown[0].startsWith(QStringLiteral("无法写入数据日志：") + folder));
}

// The day's file is appended to only when it is a regular file of ours: a
// journal this program began (also one begun before its header lost the line
// feed in "无功功率(Var)"), or an empty file; a last line cut by a power
// failure is ended first. A link, somebody else's file or a FIFO in its
// place is left as it is and named in the message.
TEST_F(PollTest, JournalAppendsOnlyToADayFileOfOurs) {
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.csv"));
    const QByteArray theirs = "id,name\r\n1,x\r\n";
    const platform::Workbook& history = data->history;
    // As the journal began a day before: the label's line feed quoted in the header.
    const QByteArray old_header =
        "\xEF\xBB\xBF" +
        measure::history_csv_line(history, 1, 1, QStringLiteral("数据表")).toUtf8() + "\r\n";
    // Makes sure the header built here really has the line feed. Without it the case would test
    // only the present one-line header.
    ASSERT_TRUE(old_header.contains("\"无功功率(Var)\n\""));
    const QByteArray cut_line = "A相数据,03-01 15:3";
    // make puts something at the journal's path before the first append. For an appended case kept
    // is only the beginning of the file; for a refused one it is the whole content.
    const struct {
        const char* name;
        std::function<bool(const QString& day_file)> make;
        const char* reason; // empty: appended to
        QByteArray kept;    // how the file begins afterwards (all of it, when refused)
    } cases[] = {
        {"none yet", [](const QString&) { return true; }, "", {}},
        {"empty", [](const QString& f) { return QFile(f).open(QIODevice::WriteOnly); }, "", {}},
        {"ours, header of before",
         [&](const QString& f) {
             QFile file(f);
             return file.open(QIODevice::WriteOnly) && file.write(old_header) > 0;
         },
         "", old_header},
        {"ours, its last line cut by a power failure",
         [&](const QString& f) {
             QFile file(f);
             return file.open(QIODevice::WriteOnly) && file.write(old_header + cut_line) > 0;
         },
         "", old_header + cut_line + "\r\n"},
        {"somebody else's",
         [&](const QString& f) {
             QFile file(f);
             return file.open(QIODevice::WriteOnly) && file.write(theirs) > 0;
         },
         "不是本程序的数据日志", theirs},
        {"a link to a file",
         [&](const QString& f) {
             QFile file(other);
             return file.open(QIODevice::WriteOnly) && file.write(theirs) > 0 &&
                    QFile::link(other, f);
         },
         "是符号链接", theirs},
        {"a FIFO",
         [](const QString& f) { return ::mkfifo(QFile::encodeName(f).constData(), 0600) == 0; },
         "不是普通文件",
         {}},
    };
    // Fills history row 2, the row each journal below appends.
    ASSERT_TRUE(poll_once());
    for (const auto& c : cases) {
        // A new folder and journal for each case, so no case finds the file or the error state of
        // the one before.
        QTemporaryDir folder;
        prompt.shown.clear();
        measure::HistoryJournal journal(history, prompt, app.clock, [&] { return folder.path(); });
        journal.set_enabled(true);
        // Made after the journal is switched on, since that settles the path, and before append,
        // which must then judge what it finds there.
        ASSERT_TRUE(c.make(journal.path())) << c.name;
        const bool appended = journal.append(2);
        const bool refused = *c.reason != 0;
        EXPECT_EQ(appended, !refused) << c.name;
        if (refused) {
            ASSERT_EQ(prompt.shown.size(), 1) << c.name;
            EXPECT_TRUE(prompt.shown[0].contains(QString::fromUtf8(c.reason)))
                << c.name << ": " << prompt.shown[0].toStdString();
            // The refusal is counted as a failed poll as well as shown.
            EXPECT_EQ(journal.failed_polls(), 1);
        }
        const QFileInfo info(journal.path());
        // The link and the FIFO are dealt with here, without opening the day's path. Opening a
        // FIFO to read would block, as it has no writer; for the link, the file it points to is
        // compared instead.
        if (info.isSymLink() || !info.isFile()) {
            QFile f(other);
            if (info.isSymLink() && f.open(QIODevice::ReadOnly)) {
                EXPECT_EQ(f.readAll(), c.kept) << c.name << ": the link's file is untouched";
            }
            continue;
        }
        QFile f(journal.path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray bytes = f.readAll();
        if (refused) {
            EXPECT_EQ(bytes, c.kept) << c.name << ": left as it was";
            continue;
        }
        // With nothing kept, the journal must have begun the file itself, with the byte order mark
        // and its header. Otherwise the old bytes must stand unchanged in front, including the
        // line end added after a cut line.
        EXPECT_TRUE(bytes.startsWith(c.kept.isEmpty() ? QByteArray("\xEF\xBB\xBF数据表,") : c.kept))
            << c.name;
        // The fourth sheet's line comes last, so finding it complete at the end shows that the
        // append ran through.
        EXPECT_TRUE(bytes.endsWith(
            (measure::history_csv_line(history, 4, 2, history.sheet_name(4)) + "\r\n").toUtf8()))
            << c.name << ": the poll's rows appended";
    }
}

// An adapter pulled and plugged back: its device path vanishes and comes back.
// The failing ticks are reported as failed polls, no message box comes up,
// and polling goes on by itself once the line answers again.
TEST_F(PollTest, PeriodicPollingRecoversWhenTheDeviceComesBack) {
    // Polls that were not good. The signed cast keeps the subtraction and the comparisons with int
    // in one type.
    auto failed = [this] { return static_cast<int>(polled.size()) - good_polls(); };
    RegularPoll* poll = start(true, QStringLiteral("0.05"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return good_polls() >= 3; }, 5000));

    // The device path is a symbolic link. Its target is noted while the link exists, because it is
    // needed to create the link again.
    const QString target = QFileInfo(link_path).symLinkTarget();
    ASSERT_FALSE(target.isEmpty());
    // The second outage shows that a recovery leaves the poll able to recover again.
    for (int outage = 1; outage <= 2; ++outage) {
        // Only the link is removed; the virtual meter behind it keeps running, so bringing the
        // path back is all the recovery needs.
        ASSERT_TRUE(QFile::remove(link_path));
        const int failed_before = failed();
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed() >= failed_before + 3; }, 5000));
        ASSERT_TRUE(QFile::link(target, link_path));
        // Counted after the link is back, so the three good polls awaited next were finished on
        // the restored path.
        const int good_before = good_polls();
        ASSERT_TRUE(QTest::qWaitFor([&] { return good_polls() >= good_before + 3; }, 5000))
            << "outage " << outage << ": polling resumed by itself";
    }
    EXPECT_EQ(poll->state(), RegularPoll::State::Polling);
    EXPECT_TRUE(prompt.shown.isEmpty()) << "no message box for a failing tick";
    EXPECT_EQ(progress.messages.count(kFailure), failed()) << "each failed tick reported as such";
    // One link failure per failed poll: a tick that finds no device is not repeated within the
    // same poll.
    EXPECT_EQ(app.traffic.since_start().link_failures, failed());
    stop(poll);
}

// A TCP gateway that restarts: the link comes back by itself, quietly.
TEST_F(PollTest, PeriodicPollingRecoversWhenTheTcpGatewayRestarts) {
    use_tcp();
    int errors = 0;
    QObject::connect(&tcp, &link::TcpLink::error, [&](const QString&) { ++errors; });
    RegularPoll* poll = start(true, QStringLiteral("0.05"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return good_polls() >= 3; }, 5000));

    // Read before the server is destroyed, since the new one must listen on the same port for the
    // poll's settings to stay right.
    const quint16 port = server->tcp_port();
    server.reset(); // the gateway goes down, its connections with it
    // Three failed polls show that the poll outlived the broken connection and several attempts
    // without a server before the new one starts.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return static_cast<int>(polled.size()) - good_polls() >= 3; }, 5000));
    meter::ServerOptions options;
    options.frozen = true;
    server = std::make_unique<meter::MeterServer>(image, faults, options);
    const auto listening = server->listen_tcp(QHostAddress::LocalHost, port);
    ASSERT_TRUE(listening) << listening.error().toStdString();
    const int good_before = good_polls();
    ASSERT_TRUE(QTest::qWaitFor([&] { return good_polls() >= good_before + 3; }, 5000))
        << "polling resumed over a new connection";
    EXPECT_TRUE(tcp.is_connected());
    // Counts the link's error signal over the whole test, the time without a server included.
    EXPECT_EQ(errors, 0) << "refused reconnections are failed polls, not messages";
    EXPECT_TRUE(prompt.shown.isEmpty());
    stop(poll);
}
