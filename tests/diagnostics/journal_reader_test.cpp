// Reading a history journal back poll by poll: the instant of a wall-clock
// stamp on the days the clock is changed, which lines make a poll, and a
// line longer than any row.

#include "diagnostics/journal_reader.h"
#include "measure/regular_block.h"

#include <QBuffer>
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

using namespace dpm::diagnostics;

namespace {

// Summer time ended here on 2025-10-26 and starts on 2026-03-29, both at 01:00 UTC, with offsets
// of 7200 seconds in summer and 3600 in winter.
const QTimeZone kBerlin("Europe/Berlin");

qint64 wall(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)
        .toSecsSinceEpoch(); // read as UTC: the wall clock's own count
}
// The appended Z makes Qt parse the text as UTC, so the expected instants do not depend on the
// zone of the machine running the tests.
qint64 utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso) + QLatin1Char('Z'), Qt::ISODate)
        .toSecsSinceEpoch();
}

// A journal row of `sheet` at stamp "MM-dd HH:mm:ss" with phase voltage `u`.
QByteArray row(const char* sheet, const char* stamp, const char* u = "230.00") {
    QList<QByteArray> f(dpm::measure::kHistoryColumns + 1, "0.00");
    f[0] = sheet;
    f[1] = stamp;
    // history_col indexes the row directly, with the sheet name at 0. Entry 0 of the layout comes
    // back from the A row as u[0] and entry 7 as f.
    f[dpm::measure::kBlockLayout[0].history_col] = u;
    f[dpm::measure::kBlockLayout[7].history_col] = "50.00";
    return f.join(',');
}
// Only the A row carries `u`; the other three keep 230.00, so a bad value spoils one row in four.
// Each row, the last included, ends in CR LF, and the tests that edit the text by replacing line
// ends rely on that.
QByteArray poll(const char* stamp, const char* u = "230.00") {
    return row("A相数据", stamp, u) + "\r\n" + row("B相数据", stamp) + "\r\n" +
           row("C相数据", stamp) + "\r\n" + row("平均数据", stamp) + "\r\n";
}

// A stamp has no year, so the file name has to supply it. With the default zone of UTC a stamp's
// wall clock and its instant agree, and expected values can be written straight through utc().
std::vector<JournalPoll> read(const QByteArray& bytes,
                              const char* file_name = "数据日志(260302).csv",
                              const QTimeZone& zone = QTimeZone::utc()) {
    const auto name = journal_name(QString::fromUtf8(file_name));
    // A fatal ASSERT cannot be used in a function that returns a value, so a bad name is recorded
    // as a failure here and value_or lets the reading go on.
    EXPECT_TRUE(name.has_value()) << file_name;
    std::vector<JournalPoll> polls;
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    read_journal(in, name.value_or(JournalName{}), zone,
                 [&](const JournalPoll& p) { polls.push_back(p); });
    return polls;
}

} // namespace

// For a stamp in the doubled hour the previous instant decides. With 00:08 UTC before it, 02:10 is
// 00:10 UTC; with 00:58 before it, 00:10 would run backwards, so it is 01:10. An equal instant
// does not count as backwards, so a repeated stamp keeps the first reading. A stamp in the skipped
// hour takes the winter offset: 02:30 less 3600 seconds is 01:30 UTC.
TEST(WallTime, AStampIsTheInstantTheClockShowedIt) {
    const struct {
        const char* name;
        const char* wall;
        std::optional<const char*> before; // the stamp's instant before it
        const char* instant;
        int offset;
    } cases[] = {
        {"winter", "2026-01-10T12:00:00", std::nullopt, "2026-01-10T11:00:00", 3600},
        {"summer", "2026-07-10T12:00:00", std::nullopt, "2026-07-10T10:00:00", 7200},
        {"the hour that comes twice, first time", "2025-10-26T02:10:00", "2025-10-26T00:08:00",
         "2025-10-26T00:10:00", 7200},
        {"the hour that comes twice, second time", "2025-10-26T02:10:00", "2025-10-26T00:58:00",
         "2025-10-26T01:10:00", 3600},
        {"the same stamp again, first time", "2025-10-26T02:10:00", "2025-10-26T00:10:00",
         "2025-10-26T00:10:00", 7200},
        {"nothing before it: the earlier", "2025-10-26T02:30:00", std::nullopt,
         "2025-10-26T00:30:00", 7200},
        {"the hour that never came: as an unchanged clock", "2026-03-29T02:30:00",
         "2026-03-29T00:58:00", "2026-03-29T01:30:00", 3600},
        {"after the hour that never came", "2026-03-29T03:00:00", std::nullopt,
         "2026-03-29T01:00:00", 7200},
    };
    for (const auto& c : cases) {
        WallTime clock(kBerlin);
        const Instant at = clock.instant(
            wall(c.wall), c.before ? std::optional<qint64>(utc(*c.before)) : std::nullopt);
        EXPECT_EQ(at.utc, utc(c.instant)) << c.name;
        EXPECT_EQ(at.offset, c.offset) << c.name;
    }
}

TEST(JournalReader, JournalNamesGiveTheDayAndTheMeter) {
    const auto window = journal_name(QStringLiteral("数据日志(260302).csv"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->day, QDate(2026, 3, 2)) << "this century's year";
    EXPECT_FALSE(window->bus);
    // The text between the closing bracket and the address word is kept as line_tag, here
    // including its hyphen.
    const auto bus = journal_name(QStringLiteral("数据日志(260302)ttyUSB0-地址17.csv"));
    ASSERT_TRUE(bus);
    EXPECT_TRUE(bus->bus);
    EXPECT_EQ(bus->line_tag, QStringLiteral("ttyUSB0-"));
    for (const char* no : {"数据日志(260230).csv", "数据日志(2603).csv", "数据日志(260302).txt",
                           "数据日志(260302)备份.csv", "x.csv"})
        EXPECT_FALSE(journal_name(QString::fromUtf8(no))) << no;
}

TEST(JournalReader, APollIsItsFourRowsInOrderWithinAMinute) {
    // A byte order mark comes first, and one quoted heading holds a line feed, so the header
    // covers two physical lines. Neither may be taken for a row or disturb the poll after it.
    const QByteArray header = "\xEF\xBB\xBF数据表,时间,电压(V),\"无功功率(Var)\n\",视在功率\r\n";
    // Stamps from 10:00:58 to 10:01:02 span 4 seconds and make a poll; 10:00:00 to 10:01:01 is 61
    // seconds and makes none. In the bus case the replacement also puts a prefix after the last
    // line end, which chopped(2) takes off. Meters 5 and 7 each give a poll although the file name
    // says 5; address 0 gives none.
    const struct {
        const char* name;
        QByteArray text;
        const char* file_name;
        std::vector<qint64> at; // the polls read, by their instants
    } cases[] = {
        {"a header as written before, lines ending in CR LF or LF",
         header + poll("03-02 10:00:00") + poll("03-02 10:02:00").replace("\r\n", "\n"),
         "数据日志(260302).csv",
         {utc("2026-03-02T10:00:00"), utc("2026-03-02T10:02:00")}},
        {"rows of a poll stamped a few seconds apart",
         row("A相数据", "03-02 10:00:58") + "\n" + row("B相数据", "03-02 10:00:59") + "\n" +
             row("C相数据", "03-02 10:01:00") + "\n" + row("平均数据", "03-02 10:01:02") + "\n",
         "数据日志(260302).csv",
         {utc("2026-03-02T10:00:58")}},
        {"rows more than a minute apart are no poll",
         row("A相数据", "03-02 10:00:00") + "\n" + row("B相数据", "03-02 10:00:00") + "\n" +
             row("C相数据", "03-02 10:00:00") + "\n" + row("平均数据", "03-02 10:01:01") + "\n",
         "数据日志(260302).csv",
         {}},
        {"rows of two cut polls do not make one",
         row("A相数据", "03-02 10:00:00") + "\n" + row("B相数据", "03-02 10:00:00") + "\n" +
             row("C相数据", "03-02 10:00:00") + "\n" + row("A相数据", "03-02 10:00:20") + "\n" +
             row("平均数据", "03-02 10:00:20") + "\n" + poll("03-02 10:02:00"),
         "数据日志(260302).csv",
         {utc("2026-03-02T10:02:00")}},
        {"a poll begun before midnight, in the next day's file",
         poll("03-01 23:59:59") + poll("03-02 00:01:59"),
         "数据日志(260302).csv",
         {utc("2026-03-01T23:59:59"), utc("2026-03-02T00:01:59")}},
        {"the new year's first file holds December's last poll",
         poll("12-31 23:59:59"),
         "数据日志(270101).csv",
         {utc("2026-12-31T23:59:59")}},
        {"a line cut by a power failure, then the next poll on a line of its own",
         poll("03-02 10:00:00").left(200) + "\r\n" + poll("03-02 10:02:00"),
         "数据日志(260302).csv",
         {utc("2026-03-02T10:02:00")}},
        {"a field too many, a field too few",
         poll("03-02 10:00:00").replace("\r\n", ",0.00\r\n") +
             poll("03-02 10:02:00").replace(",0.00\r\n", "\r\n"),
         "数据日志(260302).csv",
         {}},
        {"a bus meter's lines, another meter's among them, one with no meter's address",
         "5," + poll("03-02 10:00:00").replace("\r\n", "\r\n5,").chopped(2) + "7," +
             poll("03-02 10:00:00").replace("\r\n", "\r\n7,").chopped(2) + "0," +
             poll("03-02 10:02:00").replace("\r\n", "\r\n0,").chopped(2),
         "数据日志(260302)地址5.csv",
         {utc("2026-03-02T10:00:00"), utc("2026-03-02T10:00:00")}},
    };
    for (const auto& c : cases) {
        std::vector<qint64> at;
        for (const JournalPoll& p : read(c.text, c.file_name))
            at.push_back(p.at);
        EXPECT_EQ(at, c.at) << c.name;
    }
}

// The polls of the hour that comes twice fall in intervals of their own.
TEST(JournalReader, TheHourTheClockIsPutBackGivesIntervalsOfItsOwn) {
    // The first 02:05 is 00:05 UTC and 02:55 is 00:55, in the ten-minute intervals from 00:00 and
    // 00:50. The second 02:05 cannot precede 00:55, so it is 01:05 UTC, interval 01:00. By 03:05
    // winter time holds: 02:05 UTC, interval 02:00.
    const auto polls = read(poll("10-26 02:05:00") + poll("10-26 02:55:00") +
                                poll("10-26 02:05:00") + poll("10-26 03:05:00"),
                            "数据日志(251026).csv", kBerlin);
    ASSERT_EQ(polls.size(), 4u);
    EXPECT_EQ(polls[0].interval, utc("2025-10-26T00:00:00"));
    EXPECT_EQ(polls[1].interval, utc("2025-10-26T00:50:00"));
    EXPECT_EQ(polls[2].interval, utc("2025-10-26T01:00:00"));
    EXPECT_EQ(polls[3].interval, utc("2025-10-26T02:00:00"));
    // The two polls are the same bytes, so a digest of the row text alone would make them equal.
    EXPECT_NE(polls[0].digest, polls[2].digest) << "the same stamp, another poll";
}

TEST(JournalReader, AValueOfNoNumberMarksItsPoll) {
    // The third value has a letter O among its digits. A poll with such a value is still handed
    // over, with `numbers` false, so four polls arrive.
    const auto polls = read(poll("03-02 10:00:00", "NaN") + poll("03-02 10:02:00", "-Inf") +
                            poll("03-02 10:04:00", "23O.00") + poll("03-02 10:06:00"));
    ASSERT_EQ(polls.size(), 4u);
    EXPECT_FALSE(polls[0].numbers);
    EXPECT_FALSE(polls[1].numbers);
    EXPECT_FALSE(polls[2].numbers);
    EXPECT_TRUE(polls[3].numbers);
    EXPECT_DOUBLE_EQ(polls[3].u[0], 230);
    EXPECT_DOUBLE_EQ(polls[3].f, 50);
}

// However long a line, no more than kMaxJournalLine of it is held, and what
// follows it on the same line is not taken for a row.
TEST(JournalReader, ALineLongerThanAnyRowIsPassedOver) {
    const QByteArray tail = poll("03-02 10:00:00");
    // The run of x is 196,625 bytes, 17 more than three times 64 KiB. The poll at 10:02 shows that
    // reading resumes on the line after it.
    const QByteArray text = QByteArray(3 * 64 * 1024 + 17, 'x') + tail.left(tail.indexOf('\n')) +
                            "\n" + poll("03-02 10:02:00");
    const auto polls = read(text);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].at, utc("2026-03-02T10:02:00"));
}
