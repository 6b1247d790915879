#include "diagnostics/journal_quality.h"

#include "diagnostics/journal_reader.h"
#include "diagnostics/power_quality.h"
#include "platform/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

namespace dpm::diagnostics {

namespace {

// Sums of one 10-minute interval.
struct Interval {
    int polls = 0;
    double u[3]{};
    double thd_u[3]{};
    double f = 0;
};

struct MeterSums {
    QString name;
    std::map<qint64, Interval> intervals;
    // Of each poll (by digest) the longest run of it found in one file. A
    // poll as often as it was found in a row: polls a second apart or less
    // may have the same stamp and, from a steady supply, the same values.
    // Found again apart from its run (the file given twice, or joined to a
    // copy of itself), it is one counted before.
    std::unordered_map<quint64, int> longest_run;
    int polls = 0;
    int left_out = 0;
};

// A meter: its journals' folder and name without the date, and its address on a bus.
using MeterKey = std::tuple<QString, int>;

// The polls of a meter in one file that are the same as the poll before.
struct Run {
    quint64 digest = 0;
    int length = 0;
};

JournalQuality judge(const MeterSums& sums, double nominal_u) {
    JournalQuality q{
        sums.name, sums.polls, sums.left_out, static_cast<int>(sums.intervals.size()), {}};
    // The limits of the one-poll check, applied to each interval's means; a
    // meter without an interval still lists them, with none within.
    for (const QualityRow& row : check_quality(Reading{}, nominal_u))
        q.limits.push_back({row.quantity, row.limit_text()});
    for (const auto& [key, i] : sums.intervals) {
        Reading mean;
        for (std::size_t k = 0; k < 3; ++k) {
            mean.phases[k].u = i.u[k] / i.polls;
            mean.phases[k].thd_u = i.thd_u[k] / i.polls;
        }
        mean.total.f_u = i.f / i.polls;
        const std::vector<QualityRow> rows = check_quality(mean, nominal_u);
        for (std::size_t k = 0; k < rows.size() && k < q.limits.size(); ++k) {
            ++q.limits[k].intervals;
            if (rows[k].within()) ++q.limits[k].within;
        }
    }
    return q;
}

} // namespace

Result<std::vector<JournalQuality>> journal_quality(const QStringList& files, double nominal_u,
                                                    const QTimeZone& zone) {
    if (!std::isfinite(nominal_u))
        return failed(QStringLiteral("the nominal voltage is no number"));
    std::map<MeterKey, MeterSums> meters;
    for (const QString& path : files) {
        const QFileInfo info(path);
        const auto name = journal_name(info.fileName());
        if (!name)
            return failed(path + QStringLiteral(": not a journal file (数据日志(YYMMDD).csv)"));
        QFile file;
        if (const auto opened = platform::open_regular_for_reading(file, path); !opened)
            return failed(path + QStringLiteral(": ") + opened.error());
        // The folder as the system names it: one folder reached by two paths is one meter's.
        const QString base = QDir(info.canonicalPath())
                                 .filePath(name->prefix + QStringLiteral("(*)") + name->line_tag);
        std::map<MeterKey, Run> runs; // in this file
        read_journal(file, *name, zone, [&](const JournalPoll& p) {
            MeterSums& m = meters[{base, p.address}];
            if (m.name.isEmpty())
                m.name =
                    base +
                    (name->bus ? QStringLiteral("地址") + QString::number(p.address) : QString()) +
                    QStringLiteral(".csv");
            Run& run = runs[{base, p.address}];
            run.length = run.digest == p.digest ? run.length + 1 : 1;
            run.digest = p.digest;
            int& longest = m.longest_run[p.digest];
            if (run.length <= longest) return; // found before: counted once
            longest = run.length;
            if (!p.numbers) {
                ++m.left_out;
                return;
            }
            Interval& i = m.intervals[p.interval];
            for (std::size_t k = 0; k < 3; ++k)
                i.u[k] += p.u[k], i.thd_u[k] += p.thd_u[k];
            i.f += p.f;
            ++i.polls;
            ++m.polls;
        });
        if (file.error() != QFileDevice::NoError)
            return failed(path + QStringLiteral(": ") + file.errorString());
    }
    if (meters.empty()) return failed(QStringLiteral("no poll in the journal files"));
    std::vector<JournalQuality> out;
    for (const auto& [key, sums] : meters)
        out.push_back(judge(sums, nominal_u));
    return out;
}

} // namespace dpm::diagnostics
