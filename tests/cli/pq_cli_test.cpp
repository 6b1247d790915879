// dpm-cli pq over a generated week of daily journals (a poll every two
// minutes, about 1.6 MB): 10-minute means, the share within each limit, one
// half day of high voltage on phase A that breaks the 95 % rule.

#include "cli/cli_process.h"

#include "measure/regular_block.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using dpm::test::run;

namespace {

// One journal line of a sheet: its name, the stamp, the 26 values in their history columns.
QByteArray line(const QString& sheet, const QDateTime& at, double u, double f, double thd) {
    // One field more than the history columns, for the sheet name in front. Values not set below
    // stay 0.00.
    QStringList fields(dpm::measure::kHistoryColumns + 1, QStringLiteral("0.00"));
    fields[0] = sheet;
    fields[1] = at.toString(QStringLiteral("MM-dd HH:mm:ss"));
    // Takes the column from the shared layout table, so the test needs no column numbers of its
    // own.
    auto set = [&fields](int k, double v) {
        fields[dpm::measure::kBlockLayout[static_cast<std::size_t>(k)].history_col] =
            QString::number(v, 'f', 2);
    };
    set(0, u), set(7, f), set(17, thd);
    return fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

// The files come back in day order, Monday to Sunday, so the test can drop Wednesday by removing
// index 2. The stamps in the lines lack the year; the file name carries it.
QStringList write_week(const QString& folder) {
    QStringList files;
    const QDate first(2026, 3, 2);
    for (int d = 0; d < 7; ++d) {
        const QDate day = first.addDays(d);
        const QString path =
            folder +
            QStringLiteral("/数据日志(%1).csv").arg(day.toString(QStringLiteral("yyMMdd")));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF数据表,时间,电压(V)\r\n");
        for (int minute = 0; minute < 24 * 60; minute += 2) {
            const QDateTime at(day, QTime(0, 0).addSecs(minute * 60));
            // Wednesday 08:00-20:00: phase A at 255 V, above 230 V + 10 %.
            const bool high = d == 2 && minute >= 8 * 60 && minute < 20 * 60;
            // Runs from 0 to 0.6 V, so outside the high half day the phases stay between 229 and
            // 231 V, well inside 207 to 253 V.
            const double wobble = (minute % 7) * 0.1;
            file.write(line(QStringLiteral("A相数据"), at, high ? 255 : 230 + wobble, 50, 3));
            file.write(line(QStringLiteral("B相数据"), at, 231 - wobble, 50, 3));
            file.write(line(QStringLiteral("C相数据"), at, 229 + wobble, 50, 3));
            file.write(line(QStringLiteral("平均数据"), at, 230, 50.01, 3));
        }
        files << path;
    }
    return files;
}

} // namespace

// Seven days of 144 ten-minute intervals make 1008. The 12 high hours are 72 of them, so phase A
// holds in 936, or 92.9 %, which is below 95 %. The same hours pull phase A away from B and C, so
// the imbalance limit fails too.
TEST(CliPq, AWeekOfJournalsGivesTheShareWithinEachLimit) {
    QTemporaryDir dir;
    const QStringList files = write_week(dir.path());
    const auto text = run(QStringLiteral(DPM_CLI_BIN), QStringList{QStringLiteral("pq")} + files);
    EXPECT_EQ(text.code, 1) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("仅供参考"))) << "labelled indicative";
    EXPECT_TRUE(
        text.out.contains(QStringLiteral("A相电压\t207.0-253.0 V\t936/1008\t92.9%\t不合格")))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("频率\t49.5-50.5 Hz\t1008/1008\t100.0%\t合格")));

    const auto json = run(QStringLiteral(DPM_CLI_BIN),
                          QStringList{QStringLiteral("pq"), QStringLiteral("--json")} + files);
    EXPECT_EQ(json.code, 1);
    const QJsonObject result = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // The four sheet lines with one stamp count as one poll: 30 an hour, 720 a day.
    EXPECT_EQ(result[QStringLiteral("polls")].toInt(), 7 * 720);
    EXPECT_EQ(result[QStringLiteral("intervals")].toInt(), 7 * 144);
    QStringList failing;
    for (const auto& l : result[QStringLiteral("limits")].toArray())
        if (!l[QStringLiteral("passes")].toBool())
            failing << l[QStringLiteral("quantity")].toString();
    EXPECT_EQ(failing,
              (QStringList{QStringLiteral("A相电压"), QStringLiteral("电压不平衡度（幅值）")}));

    // Without Wednesday every limit holds.
    QStringList others = files;
    // The remaining six days have no high voltage, so exit code 0 shows that the failures above
    // came from Wednesday.
    others.removeAt(2);
    EXPECT_EQ(run(QStringLiteral(DPM_CLI_BIN), QStringList{QStringLiteral("pq")} + others).code, 0);
    EXPECT_EQ(run(QStringLiteral(DPM_CLI_BIN), {"pq", dir.filePath(QStringLiteral("x.csv"))}).code,
              2)
        << "not a journal's name";
}
