// dpm-cli poll by address list over a virtual bus of eight meters, one of
// them silent and one silent for a while: the others are read every round,
// the silent ones are tried less and less often, and every row, journal line
// and message names its meter. Two lines are polled each on its own.

#include "cli/cli_process.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <map>

using dpm::test::run;

TEST(CliBusPoll, ASilentMeterIsTriedLessOftenAndOneThatComesBackIsReadAgain) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("bus"));
    const QString journal = dir.filePath(QStringLiteral("journal"));
    ASSERT_TRUE(QDir().mkpath(journal));
    // Meter 5 ignores its 3rd to 6th request: the first block of round 1, then
    // the page checks of the rounds it is tried in (2, 4 and 7).
    dpm::test::SecondMeter bus(link, {"--addresses", "1-8", "--silent", "3", "--silent", "5@3-6"});
    const auto r =
        run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "--address", "1-8", "--timeout", "100",
                                          "poll", "--count", "12", "--json", "--journal", journal});
    EXPECT_EQ(r.code, 1) << "meters missed polls";

    std::map<int, int> rows;
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject poll = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_EQ(poll[QStringLiteral("line")].toString(), link);
        ++rows[poll[QStringLiteral("address")].toInt()];
    }
    EXPECT_EQ(rows,
              (std::map<int, int>{{1, 12}, {2, 12}, {4, 12}, {5, 1}, {6, 12}, {7, 12}, {8, 12}}));
    // Tried in rounds 1, 2, 4, 7 and 12: next round, then after 1, 2 and 4 left out.
    EXPECT_TRUE(r.err.contains(QStringLiteral("地址 3：读取0次，失败5次"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("地址 5：读取1次，失败4次")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("地址 1：读取12次，失败0次")));
    EXPECT_EQ(r.err.count(QStringLiteral("地址 3：仪表无回复")), 1) << "told once, not every round";
    EXPECT_EQ(r.err.count(QStringLiteral("地址 5：恢复应答")), 1);

    // Each meter's journal is its own file, every line beginning with its address,
    // and the power-quality summary reads it.
    const QStringList files =
        QDir(journal).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 7) << files.join(' ').toStdString();
    const QString five = QDir(journal).filePath(files.filter(QStringLiteral("地址5")).value(0));
    QFile f(five);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                 "地址,数据表,"));
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.last().isEmpty() || lines.last().startsWith(QStringLiteral("5,")));
    EXPECT_TRUE(lines.value(lines.size() - 2).startsWith(QStringLiteral("5,平均数据,")))
        << lines.value(lines.size() - 2).toStdString();
    const auto pq =
        run(QStringLiteral(DPM_CLI_BIN), {"pq", QDir(journal).filePath(files.value(0)), "--json"});
    EXPECT_NE(pq.code, -1);
    EXPECT_EQ(QJsonDocument::fromJson(pq.out.toUtf8()).object()[QStringLiteral("polls")].toInt(),
              12)
        << pq.out.toStdString() << pq.err.toStdString();
}

TEST(CliBusPoll, EachLineIsPolledOnItsOwn) {
    QTemporaryDir dir;
    const QString slow = dir.filePath(QStringLiteral("slow"));
    const QString fast = dir.filePath(QStringLiteral("fast"));
    dpm::test::SecondMeter slow_bus(slow, {"--addresses", "1"});
    dpm::test::SecondMeter fast_bus(fast, {"--addresses", "1-2@19200"});
    // On the slow line meter 9 is silent and costs a second (the time-out)
    // in rounds 1 and 2; the fast line finishes its three rounds meanwhile.
    const auto r = run(QStringLiteral(DPM_CLI_BIN),
                       {"--device", slow, "--address", "1,9", "--device", fast, "--baud", "19200",
                        "--address", "1,2", "poll", "--count", "3"});
    EXPECT_EQ(r.code, 1);
    QStringList order;
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.contains(QStringLiteral(",平均数据,"))) continue;
        order << (line.startsWith(fast + QLatin1Char(',')) ? QStringLiteral("fast")
                                                           : QStringLiteral("slow")) +
                     QLatin1Char(':') + line.section(QLatin1Char(','), 1, 1);
    }
    // The fast line's meters hear only at its own rate, and all its rounds
    // are through before the slow line's second.
    EXPECT_EQ(order.count(QStringLiteral("fast:1")), 3) << order.join(' ').toStdString();
    EXPECT_EQ(order.count(QStringLiteral("fast:2")), 3);
    EXPECT_EQ(order.count(QStringLiteral("slow:1")), 3);
    EXPECT_LT(order.lastIndexOf(QStringLiteral("fast:2")),
              order.indexOf(QStringLiteral("slow:1"), order.indexOf(QStringLiteral("slow:1")) + 1))
        << order.join(' ').toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("line,address,sheet,")));
    EXPECT_TRUE(r.err.contains(slow + QStringLiteral(" 地址 9：仪表无回复")));
    EXPECT_TRUE(r.err.contains(fast + QStringLiteral(" 地址 2：读取3次，失败0次")));
}
