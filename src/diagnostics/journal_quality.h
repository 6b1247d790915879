#pragma once
// The power-quality survey over the daily history journals
// ("数据日志(YYMMDD).csv"): the polls are averaged over 10-minute intervals
// and judged as QualitySurvey says, over the period of whole days from the
// first journal's to the last one's (a day without its journal is a gap).
// Indicative, as the one-poll check. Each meter is judged on its own: the
// journals of a folder and name (a bus meter's with its address) are one
// meter's. A poll is counted once however often it is found, and one holding
// a value the meter sent as no number is left out.

#include "diagnostics/quality_survey.h"
#include "platform/result.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <vector>

namespace dpm::diagnostics {

struct JournalQuality {
    QString meter; // its journals: "/srv/log/数据日志(*)地址5.csv"
    int polls = 0;
    int left_out = 0;          // polls with a value of no number
    QDate first_day, last_day; // the period: these days and those between
    SurveyResult survey;
};

// Reads the journal files, their stamps as the clock of `zone` wrote them;
// one result per meter, in the order of their names. The reason when a file
// cannot be read or none holds a poll.
Result<std::vector<JournalQuality>>
journal_quality(const QStringList& files, double nominal_u = 230,
                const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace dpm::diagnostics
