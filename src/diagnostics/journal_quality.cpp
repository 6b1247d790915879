#include "diagnostics/journal_quality.h"

#include "diagnostics/journal_reader.h"
#include "diagnostics/power_quality.h"
#include "platform/regular_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace dpm::diagnostics {

namespace {

struct MeterSums {
    QString name;
    QString base; // its journals' folder and name without the date
    QualitySurvey survey;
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

JournalQuality judge(const MeterSums& sums, const std::set<QDate>& file_days, double nominal_u,
                     const QTimeZone& zone) {
    JournalQuality q{sums.name, sums.polls, sums.left_out, {}, {}, {}};
    // The days of its journals, and those its polls fall on (a poll begun
    // before midnight may be in the next day's journal).
    std::set<QDate> days = file_days;
    if (const auto span = sums.survey.span()) {
        days.insert(QDateTime::fromSecsSinceEpoch(span->first, zone).date());
        days.insert(QDateTime::fromSecsSinceEpoch(span->second, zone).date());
    }
    if (!days.empty()) q.first_day = *days.begin(), q.last_day = *days.rbegin();
    q.survey = sums.survey.result(nominal_u, intervals_of_days(q.first_day, q.last_day, zone));
    return q;
}

} // namespace

Result<std::vector<JournalQuality>> journal_quality(const QStringList& files, double nominal_u,
                                                    const QTimeZone& zone) {
    if (!std::isfinite(nominal_u))
        return failed(QStringLiteral("the nominal voltage is no number"));
    std::map<MeterKey, MeterSums> meters;
    std::map<QString, std::set<QDate>> days; // of the journals of each folder and name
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
        days[base].insert(name->day);
        std::map<MeterKey, Run> runs; // in this file
        read_journal(file, *name, zone, [&](const JournalPoll& p) {
            MeterSums& m = meters[{base, p.address}];
            if (m.name.isEmpty()) {
                m.base = base;
                m.name =
                    base +
                    (name->bus ? QStringLiteral("地址") + QString::number(p.address) : QString()) +
                    QStringLiteral(".csv");
            }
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
            m.survey.add({p.at, p.interval, p.u, p.thd_u, p.f});
            ++m.polls;
        });
        if (file.error() != QFileDevice::NoError)
            return failed(path + QStringLiteral(": ") + file.errorString());
    }
    if (meters.empty()) return failed(QStringLiteral("no poll in the journal files"));
    std::vector<JournalQuality> out;
    for (const auto& [key, sums] : meters)
        out.push_back(judge(sums, days[sums.base], nominal_u, zone));
    return out;
}

} // namespace dpm::diagnostics
