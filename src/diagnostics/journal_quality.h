#pragma once
// The power-quality limits over time, from the daily history journals
// ("数据日志(YYMMDD).csv"): the polls are averaged over 10-minute intervals,
// and for each limit the share of intervals within it is reported, to be held
// against the 95 % of intervals the standard asks for. Indicative, as the
// one-poll check.

#include "platform/result.h"

#include <QString>
#include <QStringList>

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
    int polls = 0;
    int intervals = 0;
    std::vector<LimitShare> limits;
};

// Reads the journal files; the reason when one cannot be read or holds no poll.
Result<JournalQuality> journal_quality(const QStringList& files, double nominal_u = 230);

} // namespace dpm::diagnostics
