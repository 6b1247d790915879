#pragma once
// History journals written as the poll writes them ("数据日志(YYMMDD).csv":
// a byte order mark, the header, then four lines a poll, A, B, C and the
// total, each the sheet's name, the stamp and the 27 history cells), for the
// power-quality survey's tests.

#include "measure/regular_block.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>

namespace dpm::test {

// One journal line of a sheet: its name, the stamp, the 26 values in their
// history columns (phase voltage `u` as a text: "NaN" too).
inline QByteArray journal_line(const QString& sheet, const QDateTime& at, const QString& u,
                               double f, double thd) {
    QStringList fields(measure::kHistoryColumns + 1, QStringLiteral("0.00"));
    fields[0] = sheet;
    fields[1] = at.toString(QStringLiteral("MM-dd HH:mm:ss"));
    auto set = [&fields](int k, const QString& v) {
        fields[measure::kBlockLayout[static_cast<std::size_t>(k)].history_col] = v;
    };
    set(0, u), set(7, QString::number(f, 'f', 2)), set(17, QString::number(thd, 'f', 2));
    return fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
}
inline QByteArray journal_line(const QString& sheet, const QDateTime& at, double u, double f,
                               double thd) {
    return journal_line(sheet, at, QString::number(u, 'f', 2), f, thd);
}

// The lines of poll `n` at `at` (as the clock on the wall showed it).
using PollLines = std::function<QByteArray(int n, const QDateTime& at)>;

// The journal of `day` (a poll every `step` seconds from midnight to midnight
// in `zone`, however long the day) as "数据日志(YYMMDD)<suffix>.csv" in `folder`.
inline QString write_journal_day(const QString& folder, const QDate& day, const PollLines& poll,
                                 const QString& suffix = {},
                                 const QTimeZone& zone = QTimeZone::utc(), int step = 120) {
    const QString path = QDir(folder).filePath(
        QStringLiteral("数据日志(%1)%2.csv").arg(day.toString(QStringLiteral("yyMMdd")), suffix));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(suffix.isEmpty() ? "\xEF\xBB\xBF数据表,时间,电压(V)\r\n"
                                : "\xEF\xBB\xBF地址,数据表,时间,电压(V)\r\n");
    const qint64 end = QDateTime(day.addDays(1), QTime(0, 0), zone).toSecsSinceEpoch();
    int n = 0;
    for (qint64 t = QDateTime(day, QTime(0, 0), zone).toSecsSinceEpoch(); t < end; t += step)
        file.write(poll(n++, QDateTime::fromSecsSinceEpoch(t, zone)));
    return path;
}

} // namespace dpm::test
