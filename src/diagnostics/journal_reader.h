#pragma once
// One history journal ("数据日志(YYMMDD).csv", or "数据日志(YYMMDD)地址N.csv"
// of a meter of a bus) read back poll by poll, for the power-quality limits
// over time. The file is outside data: anybody may have edited, cut or
// appended to it. A row counts for the sheet its name says, and a poll is the
// rows A, B, C and the total in that order within a minute; a row out of that
// order (written twice, or the one before it missing) drops the poll it is
// in, never moves the rows after it. Anything that is no row (the header, a
// line cut by a power failure) is passed over. A line is held up to
// kMaxJournalLine bytes; a longer one is passed over whatever its length.

#include "diagnostics/wall_time.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <optional>

class QIODevice;

namespace dpm::diagnostics {

// Longer than any row (28 fields of at most about 45 characters).
constexpr qsizetype kMaxJournalLine = 8 * 1024;

// What a journal's file name says.
struct JournalName {
    QString prefix; // before the date: "数据日志"
    QDate day;
    QString line_tag; // of a bus meter's file, before "地址": "ttyUSB0-" or empty
    bool bus = false; // the name ends in "地址N": every line begins with the address
};
// The name's parts; nothing when it is no journal's name.
std::optional<JournalName> journal_name(const QString& file_name);

struct JournalPoll {
    int address = 0;     // a bus meter's, from its lines; 0 in the window's journal
    qint64 at = 0;       // the instant of its A row, seconds since the epoch
    qint64 interval = 0; // the start of the 10-minute interval of the wall clock it is in
    std::array<double, 3> u{}, thd_u{};
    double f = 0;        // from the total's row
    bool numbers = true; // false: a value the meter sent as no number, or unreadable
    quint64 digest = 0;  // of its four lines and its instant: a poll twice digests alike
};

// Takes a journal's lines in file order and gives its complete polls.
class JournalReader {
public:
    using PollSink = std::function<void(const JournalPoll&)>;
    JournalReader(const JournalName& name, QTimeZone zone, PollSink sink);

    // One line, without its line end ("\r\n" or "\n").
    void line(QByteArrayView text);

private:
    struct Meter {
        int next = 0; // the sheet whose row the poll takes next; 0: none begun
        JournalPoll poll;
        std::optional<qint64> last; // the instant of this meter's row before
    };

    JournalName name_;
    WallTime wall_;
    PollSink sink_;
    std::map<int, Meter> meters_; // by address: at most 248
};

// Reads `in` to its end line by line, at most kMaxJournalLine bytes of a
// line held at a time, and gives its polls to `sink`.
void read_journal(QIODevice& in, const JournalName& name, const QTimeZone& zone,
                  const JournalReader::PollSink& sink);

} // namespace dpm::diagnostics
