#pragma once
// The power-quality limits over time, from the daily history journals
// ("数据日志(YYMMDD).csv"): the polls are averaged over 10-minute intervals,
// and for each limit the share of intervals within it is reported, to be held
// against the 95 % of intervals the standard asks for. Indicative, as the
// one-poll check. Each meter is judged on its own: the journals of a folder
// and name (a bus meter's with its address) are one meter's. A poll is
// counted once however often it is found, and one holding a value the meter
// sent as no number is left out.

#include "platform/result.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <vector>

namespace dpm::diagnostics {

struct LimitShare {
    QString quantity;
    QString limit; // "207.0-253.0 V"
    int within = 0;
    int intervals = 0;
    double share() const { return intervals ? double(within) / intervals : 0; }
    bool passes() const { return intervals > 0 && share() >= 0.95; }
};

struct JournalQuality {
    QString meter; // its journals: "/srv/log/数据日志(*)地址5.csv"
    int polls = 0;
    int left_out = 0; // polls with a value of no number
    int intervals = 0;
    std::vector<LimitShare> limits;
};

// Reads the journal files, their stamps as the clock of `zone` wrote them;
// one result per meter, in the order of their names. The reason when a file
// cannot be read or none holds a poll.
Result<std::vector<JournalQuality>>
journal_quality(const QStringList& files, double nominal_u = 230,
                const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace dpm::diagnostics
