// dpm-cli pq over a generated week of daily journals (a poll every two
// minutes, about 1.6 MB): 10-minute means, per limit N and the intervals
// outside it, one half day of high voltage on phase A that breaks the 95 %
// rule and the 100 % band, the survey's statement of what it is not. Then single
// days with what real journals hold: a stray or missing row, two meters, a
// value the meter sent as no number, a poll twice, the days the clock is
// changed, a FIFO in a journal's place.

#include "cli/cli_process.h"
#include "support/journal_files.h"

#include "measure/regular_block.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <functional>

#include <sys/stat.h>

using dpm::test::run;

namespace {

using dpm::test::journal_line;
using dpm::test::PollLines;

// Takes the voltage as a number only; a voltage that has to be written as text, such as "NaN",
// goes to journal_line directly, as poll_lines does.
QByteArray line(const QString& sheet, const QDateTime& at, double u, double f, double thd) {
    return journal_line(sheet, at, u, f, thd);
}

// A variable of dpm-cli's environment, for one test.
class EnvironmentForCli {
public:
    // The members are initialised in the order they are declared, so the old value is saved before
    // the body overwrites it. Only the pointer to the name is kept, so the name must outlive the
    // object; the string literals passed here do.
    EnvironmentForCli(const char* name, const char* value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), before_(qgetenv(name)) {
        qputenv(name, value);
    }
    // An unset variable has to be unset again: putting back the empty before_ would leave it set
    // but empty, and a later test would run in another environment than it started with.
    ~EnvironmentForCli() {
        if (had_)
            qputenv(name_, before_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray before_;
};

// The time zone dpm-cli runs in (and so reads the journals' stamps in), for one test.
class ZoneForCli : public EnvironmentForCli {
public:
    explicit ZoneForCli(const char* zone) : EnvironmentForCli("TZ", zone) {}
};

// Writes seven journals from Monday 2 March 2026 and returns their paths in date order, so index 2
// is Wednesday, which the test later takes out by that index. The file for the first day carries
// 260302 in its name.
QStringList write_week(const QString& folder) {
    QStringList files;
    const QDate first(2026, 3, 2);
    for (int d = 0; d < 7; ++d) {
        const QDate day = first.addDays(d);
        const QString path =
            folder +
            QStringLiteral("/数据日志(%1).csv").arg(day.toString(QStringLiteral("yyMMdd")));
        // Declared inside the loop so that each journal is flushed and closed before the next
        // begins, and the last before dpm-cli reads any of them.
        QFile file(path);
        // EXPECT and not ASSERT: gtest's fatal assertions return without a value, which a function
        // returning a list does not allow.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF数据表,时间,电压(V)\r\n");
        // 720 polls a day, five to each 10-minute interval: 144 intervals a day, 1008 in the week.
        for (int minute = 0; minute < 24 * 60; minute += 2) {
            const QDateTime at(day, QTime(0, 0).addSecs(minute * 60));
            // Wednesday 08:00-20:00: phase A at 255 V, above 230 V + 10 %.
            const bool high = d == 2 && minute >= 8 * 60 && minute < 20 * 60;
            // Runs through 0 to 0.6 V so that interval means differ a little. The polls at minutes
            // 50 to 58 have remainders 1, 3, 5, 0 and 2, a mean of 0.22 V, the lowest five polls
            // in a row can give: hence the 230.22 V expected for phase A.
            const double wobble = (minute % 7) * 0.1;
            file.write(line(QStringLiteral("A相数据"), at, high ? 255 : 230 + wobble, 50, 3));
            file.write(line(QStringLiteral("B相数据"), at, 231 - wobble, 50, 3));
            file.write(line(QStringLiteral("C相数据"), at, 229 + wobble, 50, 3));
            // The average row stays at 230 V even while phase A is at 255 V, so the failures
            // expected below can only come from the phase rows.
            file.write(line(QStringLiteral("平均数据"), at, 230, 50.01, 3));
        }
        files << path;
    }
    return files;
}

} // namespace

TEST(CliPq, AWeekOfJournalsGivesTheIntervalsOutsideEachLimit) {
    // Set before the journals are written, because their times are built as local times, and kept
    // until the test ends, so that writer and reader agree on the zone.
    const ZoneForCli utc("UTC");
    // Numbers for machines and people alike with a decimal point, whatever the locale.
    const EnvironmentForCli comma("LC_ALL", "de_DE.UTF-8");
    QTemporaryDir dir;
    const QStringList files = write_week(dir.path());
    // Exit codes as these tests expect them: 0 when the limits hold, 1 when one is broken, 2 when
    // the input cannot be judged at all.
    const auto text = run(QStringLiteral(DPM_CLI_BIN), QStringList{QStringLiteral("pq")} + files);
    EXPECT_EQ(text.code, 1) << text.err.toStdString();
    // 72 intervals of 1008 at 255 V: 7.1 % outside ±10 %, and beyond +10 % of the 100 % band.
    for (const QString& expected :
         {QStringLiteral("仅供参考：仪表的测量方法未知是否符合IEC 61000-4-30 S级或A级"),
          QStringLiteral("召测为抽样"),
          QStringLiteral("周期2026-03-02至2026-03-08：1008个10分钟区间，有效1008个，无效0个，"
                         "覆盖率100.0%，召测间隔约120秒"),
          QStringLiteral("A相电压\t95%限值 207.0-253.0 V\tN=1008\tN1=72\t7.1%\t不合格（超限>5%）"),
          QStringLiteral(
              "A相电压\t100%限值 195.5-253.0 V\tN=1008\tN2=72\t7.1%\t不合格（应无超限）"),
          QStringLiteral("B相电压\t95%限值 207.0-253.0 V\tN=1008\tN1=0\t0.0%\t合格"),
          QStringLiteral("频率\t99.5%限值 49.5-50.5 Hz\tN=1008\tN1=0\t0.0%\t合格"),
          QStringLiteral("频率\t100%限值 47.0-52.0 Hz\tN=1008\tN2=0\t0.0%\t合格"),
          QStringLiteral(
              "A相电压\t230.22 V\t255.00 V\t255.00 V"), // 72 of 1008 at 255 V: rank 958 is one
          QStringLiteral("闪变\t未测量"), QStringLiteral("电压暂降\t未测量"),
          QStringLiteral("电压暂升\t未测量")})
        EXPECT_TRUE(text.out.contains(expected)) << expected.toStdString() << "\n"
                                                 << text.out.toStdString();
    EXPECT_FALSE(text.out.contains(QStringLiteral("闪变\t合格"))) << "never passed unmeasured";

    const auto json = run(QStringLiteral(DPM_CLI_BIN),
                          QStringList{QStringLiteral("pq"), QStringLiteral("--json")} + files);
    EXPECT_EQ(json.code, 1);
    const QJsonObject result = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_TRUE(result[QStringLiteral("indicative")].toBool());
    EXPECT_TRUE(
        result[QStringLiteral("note")].toString().contains(QStringLiteral("IEC 61000-4-30")));
    EXPECT_EQ(result[QStringLiteral("polls")].toInt(), 7 * 720);
    EXPECT_EQ(result[QStringLiteral("intervals")].toInt(), 7 * 144);
    EXPECT_EQ(result[QStringLiteral("valid")].toInt(), 7 * 144);
    // An exact comparison is right here: 1008 valid of 1008 intervals divides to exactly 1.
    EXPECT_EQ(result[QStringLiteral("coverage")].toDouble(), 1.0);
    EXPECT_EQ(result[QStringLiteral("percentile")].toString(), QStringLiteral("nearest-rank"));
    // Looked for in the raw output, since a parsed number no longer shows how it was written.
    EXPECT_TRUE(json.out.contains(QStringLiteral("\"low\":207,\"outside\":72")))
        << "a band as it is, not 207.00000000000003: " << json.out.toStdString();
    EXPECT_EQ(result[QStringLiteral("not_measured")].toArray().size(), 3);
    QStringList failing;
    // A failing quantity is listed by name, followed by each of its limits with the count outside,
    // including a limit that holds. The exact comparison below therefore also proves that no other
    // quantity fails and that the unbalance has a single limit.
    for (const auto& q : result[QStringLiteral("quantities")].toArray()) {
        if (q[QStringLiteral("passes")].toBool()) continue;
        failing << q[QStringLiteral("quantity")].toString();
        for (const auto& l : q[QStringLiteral("limits")].toArray())
            failing << l[QStringLiteral("limit")].toString() + QLatin1Char('=') +
                           QString::number(l[QStringLiteral("outside")].toInt());
    }
    // The unbalance fails in the same 72 intervals as phase A, since A alone rises to 255 V while
    // B and C stay near 230 V.
    EXPECT_EQ(failing,
              (QStringList{QStringLiteral("A相电压"), QStringLiteral("share=72"),
                           QStringLiteral("all=72"), QStringLiteral("电压不平衡度（幅值）"),
                           QStringLiteral("share=72")}));

    // Without Wednesday every limit holds; Wednesday is then a gap of 144 intervals.
    QStringList others = files;
    // Wednesday lies between days that remain, so the period keeps its 1008 intervals and 6 × 144
    // = 864 of them are valid. Missing intervals do not break a limit, hence code 0.
    others.removeAt(2);
    const auto without =
        run(QStringLiteral(DPM_CLI_BIN), QStringList{QStringLiteral("pq")} + others);
    EXPECT_EQ(without.code, 0);
    EXPECT_TRUE(without.out.contains(QStringLiteral("1008个10分钟区间，有效864个，无效144个")))
        << without.out.toStdString();
    EXPECT_EQ(run(QStringLiteral(DPM_CLI_BIN), {"pq", dir.filePath(QStringLiteral("x.csv"))}).code,
              2)
        << "not a journal's name";
}

namespace {

// Four lines of a poll, phase A at `a` volts (or a text such as "NaN"), the
// others at 230 V, 50 Hz, THD-U 3 %; a bus meter's lines begin with its address.
QByteArray poll_lines(const QDateTime& at, const QString& a, int address = 0) {
    // Address 0 means a meter without an address column: the prefix is then empty and the lines
    // start with the sheet's name.
    const QByteArray first = address ? QByteArray::number(address) + ',' : QByteArray();
    // The order A, B, C, average matters to the cases below that insert or remove a row by its
    // position.
    return first + journal_line(QStringLiteral("A相数据"), at, a, 50, 3) + first +
           line(QStringLiteral("B相数据"), at, 230, 50, 3) + first +
           line(QStringLiteral("C相数据"), at, 230, 50, 3) + first +
           line(QStringLiteral("平均数据"), at, 230, 50, 3);
}
// Two decimals, so 255 is written as 255.00. Whole numbers passed as a voltage also come through
// this overload.
QByteArray poll_lines(const QDateTime& at, double a, int address = 0) {
    return poll_lines(at, QString::number(a, 'f', 2), address);
}

// `poll` is called with the poll's number, from 0, and its time, and returns the lines to write;
// an empty result leaves a gap. `zone` must be the one dpm-cli is run in, or the stamps would be
// read as other moments.
QString write_day(const QString& folder, const QDate& day, const PollLines& poll,
                  const QString& suffix = {}, const QTimeZone& zone = QTimeZone::utc()) {
    return dpm::test::write_journal_day(folder, day, poll, suffix, zone);
}

// Phase A at 255 V all day: above 230 V + 10 % in every interval.
QByteArray high_a(int, const QDateTime& at) {
    return poll_lines(at, 255);
}

// Whether `text` holds each of `parts` after the one before.
bool holds_in_order(const QString& text, const std::vector<QString>& parts) {
    qsizetype from = 0;
    for (const QString& p : parts) {
        // The search goes on from the end of the last match, so a text listed twice must appear
        // twice: the two meters' case relies on this for its repeated "：720次召测".
        from = text.indexOf(p, from);
        if (from < 0) return false;
        from += p.size();
    }
    return true;
}

} // namespace

// Each case writes its journals into a folder of its own, runs dpm-cli over them and checks the
// exit code and the order of the texts. A full day has 720 polls in 144 intervals, and the counts
// expected below are worked out from that.
TEST(CliPq, EachRowCountsForItsSheetItsMeterAndOnce) {
    const QDate day(2026, 3, 2);
    const QString a_fails =
        QStringLiteral("A相电压\t95%限值 207.0-253.0 V\tN=144\tN1=144\t100.0%\t不合格");
    const QString a_holds =
        QStringLiteral("A相电压\t95%限值 207.0-253.0 V\tN=144\tN1=0\t0.0%\t合格");
    // The journals are made by a function, not beforehand, because the folder and the time zone
    // they need exist only once the loop reaches the case.
    const struct {
        const char* name;
        const char* zone;
        std::function<QStringList(const QString& folder)> journals;
        int code;
        std::vector<QString> says; // in this order
    } cases[] = {
        {"a stray row: the others keep their phase",
         "UTC",
         [&](const QString& folder) {
             return QStringList{write_day(folder, day, [](int n, const QDateTime& at) {
                 QByteArray lines = high_a(n, at);
                 // Poll 0 becomes A, B, B, C, average and is the one poll lost of 720; the first
                 // interval still has four of its five. Were phases told by counting rows, the
                 // extra row would shift all later ones and A would not be at 255 V in all 144
                 // intervals.
                 if (n == 0) // a B row written twice
                     lines.insert(lines.indexOf('\n') + 1,
                                  line(QStringLiteral("B相数据"), at, 230, 50, 3));
                 return lines;
             })};
         },
         1,
         {QStringLiteral("：719次召测"), QStringLiteral("：144个10分钟区间，有效144个"), a_fails}},
        {"a missing row: the others keep their phase",
         "UTC",
         [&](const QString& folder) {
             return QStringList{write_day(folder, day, [](int n, const QDateTime& at) {
                 QByteArray lines = high_a(n, at);
                 if (n == 0) { // poll 0 without its C row
                     // The final line break leaves an empty last element, so joining puts it back
                     // and the next poll still starts on a line of its own.
                     QList<QByteArray> rows = lines.split('\n');
                     rows.removeAt(2);
                     lines = rows.join('\n');
                 }
                 return lines;
             })};
         },
         1,
         {QStringLiteral("：719次召测"), QStringLiteral("：144个10分钟区间，有效144个"), a_fails}},
        {"two meters of a bus judged each on its own",
         "UTC",
         [&](const QString& folder) {
             // Meter 1 at 230 V must pass and meter 2 at 255 V must fail, each with 720 polls.
             // Mixed together they would show 1440 polls and a single verdict. One failing meter
             // is enough for code 1.
             return QStringList{
                 write_day(
                     folder, day, [](int, const QDateTime& at) { return poll_lines(at, 230, 1); },
                     QStringLiteral("地址1")),
                 write_day(
                     folder, day, [](int, const QDateTime& at) { return poll_lines(at, 255, 2); },
                     QStringLiteral("地址2"))};
         },
         1,
         {QStringLiteral("地址1.csv"), QStringLiteral("：720次召测"),
          QStringLiteral("：144个10分钟区间，有效144个"), a_holds, QStringLiteral("地址2.csv"),
          QStringLiteral("：720次召测"), QStringLiteral("：144个10分钟区间，有效144个"), a_fails}},
        {"a poll with a voltage of no number left out, in every interval",
         "UTC",
         [&](const QString& folder) {
             return QStringList{write_day(folder, day, [](int n, const QDateTime& at) {
                 // One poll in each interval of five: 144 are left out and 576 remain, four to an
                 // interval, so all intervals stay valid.
                 return n % 5 == 0 ? poll_lines(at, QStringLiteral("NaN")) : poll_lines(at, 230);
             })};
         },
         0,
         {QStringLiteral("：576次召测"), QStringLiteral("：144个10分钟区间，有效144个"), a_holds}},
        {"the same polls twice: the morning joined on again, the file given twice",
         "UTC",
         [&](const QString& folder) {
             QByteArray morning;
             const QString path = write_day(folder, day, [&](int n, const QDateTime& at) {
                 const QByteArray lines = poll_lines(at, 230);
                 // Polls 0 to 359 are those before 12:00. With them appended and the file given
                 // twice, dpm-cli is handed 2 × (720 + 360) = 2160 polls and must count 720.
                 if (n < 360) morning += lines;
                 return lines;
             });
             QFile file(path);
             EXPECT_TRUE(file.open(QIODevice::Append));
             file.write(morning);
             return QStringList{path, path};
         },
         0,
         {QStringLiteral("：720次召测"), QStringLiteral("：144个10分钟区间，有效144个"), a_holds}},
        {"polls apart by less than their stamps' second: each counted",
         "UTC",
         [&](const QString& folder) {
             // Three identical polls side by side under one stamp, 3 × 720 = 2160, all counted. In
             // the case before, the copies come after later stamps; a change to how repeats are
             // dropped must keep the two apart.
             return QStringList{write_day(folder, day, [](int, const QDateTime& at) {
                 return poll_lines(at, 230) + poll_lines(at, 230) + poll_lines(at, 230);
             })};
         },
         0,
         {QStringLiteral("：2160次召测"), QStringLiteral("：144个10分钟区间，有效144个"), a_holds}},
        {"a 30-minute gap: its three intervals invalid, left out of the shares",
         "UTC",
         [&](const QString& folder) {
             return QStringList{write_day(folder, day, [](int, const QDateTime& at) {
                 const QTime t = at.time();
                 // The end is excluded, so the poll at 10:30 is kept and exactly 15 polls are
                 // lost: 705 remain. The three empty intervals still count among the 144 but not
                 // in N, which is 141.
                 return t >= QTime(10, 0) && t < QTime(10, 30) ? QByteArray() : poll_lines(at, 230);
             })};
         },
         0,
         {QStringLiteral("：705次召测"), QStringLiteral("：144个10分钟区间，有效141个，无效3个"),
          QStringLiteral("A相电压\t95%限值 207.0-253.0 V\tN=141\tN1=0\t0.0%\t合格")}},
        {"the clock put back an hour: a day of 25 hours",
         "Europe/Berlin",
         [&](const QString& folder) {
             // 25 hours give 750 polls and 150 intervals. The repeated hour writes the same clock
             // times a second time, and these must count as new polls, not as copies of the first
             // hour's.
             return QStringList{write_day(
                 folder, QDate(2025, 10, 26),
                 [](int, const QDateTime& at) { return poll_lines(at, 230); }, {},
                 QTimeZone("Europe/Berlin"))};
         },
         0,
         {QStringLiteral("：750次召测"), QStringLiteral("：150个10分钟区间，有效150个"),
          QStringLiteral("A相电压\t95%限值 207.0-253.0 V\tN=150\tN1=0\t0.0%\t合格")}},
        {"the clock put forward an hour: a day of 23 hours",
         "Europe/Berlin",
         [&](const QString& folder) {
             // The skipped hour is no gap: 23 hours give 690 polls and 138 intervals, all of them
             // valid.
             return QStringList{write_day(
                 folder, QDate(2026, 3, 29),
                 [](int, const QDateTime& at) { return poll_lines(at, 230); }, {},
                 QTimeZone("Europe/Berlin"))};
         },
         0,
         {QStringLiteral("：690次召测"), QStringLiteral("：138个10分钟区间，有效138个")}},
        {"a FIFO named like a journal",
         "UTC",
         [&](const QString& folder) {
             const QString fifo = QDir(folder).filePath(QStringLiteral("数据日志(260302).csv"));
             // Opening a FIFO for reading normally waits for a writer, and none comes here, so
             // dpm-cli has to refuse it by its file type instead of reading it.
             EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             return QStringList{fifo};
         },
         2,
         {QStringLiteral("not a regular file")}},
    };
    for (const auto& c : cases) {
        // Must come before c.journals() and the run, and ends with the iteration, so that a Berlin
        // case does not change the zone of the next.
        const ZoneForCli zone(c.zone);
        // A new folder for each case: several write a journal of the same day, and the FIFO takes
        // that same name.
        QTemporaryDir dir;
        const auto r = run(QStringLiteral(DPM_CLI_BIN),
                           QStringList{QStringLiteral("pq")} + c.journals(dir.path()), 10000);
        EXPECT_EQ(r.code, c.code) << c.name << '\n' << r.out.toStdString() << r.err.toStdString();
        // Standard output comes first, then the error text, so one list can hold both the survey's
        // lines and a refusal such as the FIFO's.
        EXPECT_TRUE(holds_in_order(r.out + r.err, c.says))
            << c.name << '\n'
            << r.out.toStdString() << r.err.toStdString();
    }
}
