/*
 * Reduces daily journal files to the share of 10-minute intervals that keep each power-quality
 * limit. The file name gives the day, four consecutive lines give one poll, and complete polls are
 * summed per interval. After all files are read, the interval means go through the same check as a
 * single poll and the results are counted per limit. A wrong file name or a file that cannot be
 * opened ends the whole call with an error, while lines that do not parse as data are skipped.
 */
#include "diagnostics/journal_quality.h"

#include "diagnostics/power_quality.h"
#include "measure/regular_block.h"
#include "platform/csv.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>

namespace dpm::diagnostics {

namespace {

constexpr int kIntervalSeconds = 600;

// Sums of one 10-minute interval.
struct Interval {
    // Divisor for the means; at least 1 for every interval in the map, since entries are made when
    // a complete poll is added.
    int polls = 0;
    double u[3]{};
    double thd_u[3]{};
    double f = 0;
};

// Field of block value `k` in a journal line: the sheet's name comes first,
// then history columns 1 (the stamp) to 27.
int field_of(int k) {
    return measure::kBlockLayout[static_cast<std::size_t>(k)].history_col;
}

} // namespace

Result<JournalQuality> journal_quality(const QStringList& files, double nominal_u) {
    // A bus meter's journal names its address and begins each line with it.
    static const QRegularExpression day_name(QStringLiteral("\\((\\d{6})\\)(.*地址\\d+)?\\.csv$"));
    // Keyed by an interval number that includes the day, so files may come in any order.
    std::map<qint64, Interval> intervals;
    JournalQuality q;
    for (const QString& path : files) {
        const auto m = day_name.match(QFileInfo(path).fileName());
        const QDate day =
            m.hasMatch() ? QDate::fromString(m.captured(1), QStringLiteral("yyMMdd")) : QDate();
        // Also catches six digits that form no date, such as month 13.
        if (!day.isValid())
            return failed(path + QStringLiteral(": not a journal file (数据日志(YYMMDD).csv)"));
        const bool bus_meter = m.hasCaptured(2);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return failed(path + QStringLiteral(": ") + file.errorString());
        // A poll is four lines in sheet order: phases A, B, C, then the total.
        int sheet = 0;
        Interval poll;
        qint64 key = 0;
        while (!file.atEnd()) {
            QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
            QStringList f = platform::csv_fields(line);
            // Dropping the leading address puts the columns where field_of expects them.
            if (bus_meter && !f.isEmpty()) f.removeFirst();
            // The last block value must be present: if it sits in column 27, a line needs 28
            // fields.
            if (f.size() < field_of(measure::kBlockValues - 1) + 1) continue;
            const QTime time =
                QTime::fromString(f[1].section(QLatin1Char(' '), 1), QStringLiteral("HH:mm:ss"));
            if (!time.isValid()) continue; // the header line
            bool ok_u = false;
            const double u = f[field_of(0)].toDouble(&ok_u);
            if (!ok_u) continue;
            if (sheet < 3) {
                if (sheet == 0) {
                    poll = {};
                    // The phase A line decides the interval for the whole poll. 10:25:30 is second
                    // 37530, and 37530 / 600 = 62, the interval from 10:20:00 to 10:29:59; each
                    // day adds 144.
                    key = (day.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000) /
                          kIntervalSeconds;
                }
                poll.u[sheet] = u;
                poll.thd_u[sheet] = f[field_of(17)].toDouble();
                ++sheet;
                continue;
            }
            // The fourth line closes the poll. One cut off by the end of the file is not counted,
            // nor carried into the next file.
            poll.f = f[field_of(7)].toDouble();
            sheet = 0;
            Interval& i = intervals[key];
            for (int k = 0; k < 3; ++k)
                i.u[k] += poll.u[k], i.thd_u[k] += poll.thd_u[k];
            i.f += poll.f;
            ++i.polls;
            ++q.polls;
        }
    }
    if (intervals.empty()) return failed(QStringLiteral("no poll in the journal files"));

    // The limits of the one-poll check, applied to each interval's means.
    for (const auto& [key, sums] : intervals) {
        Reading mean;
        for (int k = 0; k < 3; ++k) {
            mean.phases[static_cast<std::size_t>(k)].u = sums.u[k] / sums.polls;
            mean.phases[static_cast<std::size_t>(k)].thd_u = sums.thd_u[k] / sums.polls;
        }
        mean.total.f_u = sums.f / sums.polls;
        const std::vector<QualityRow> rows = check_quality(mean, nominal_u);
        // The first interval names the limits. Later results are matched by position, so
        // check_quality has to return the same rows in the same order each time.
        if (q.limits.empty())
            for (const QualityRow& row : rows)
                q.limits.push_back({row.quantity, row.limit_text()});
        for (std::size_t k = 0; k < rows.size(); ++k) {
            // With 144 intervals, 137 within give 0.951 and pass the 0.95 mark; 136 give 0.944 and
            // do not.
            ++q.limits[k].intervals;
            if (rows[k].within()) ++q.limits[k].within;
        }
    }
    q.intervals = static_cast<int>(intervals.size());
    return q;
}

} // namespace dpm::diagnostics
