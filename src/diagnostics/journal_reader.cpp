#include "diagnostics/journal_reader.h"

#include "measure/regular_block.h"

#include <QIODevice>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace dpm::diagnostics {

namespace {

constexpr int kSheets = measure::kSheets;
constexpr int kFields = 1 + measure::kHistoryColumns; // the sheet's name, then the history's
constexpr qint64 kIntervalSeconds = 600;
constexpr qint64 kPollSpan = 60; // the last row of a poll at most this long after its first
constexpr qint64 kUnixEpochJulianDay = 2440588;

// The sheet a row's first field names, 0..3 for A, B, C and the total.
int sheet_of(QByteArrayView name) {
    static const std::array<QByteArray, kSheets> names{
        QStringLiteral("A相数据").toUtf8(), QStringLiteral("B相数据").toUtf8(),
        QStringLiteral("C相数据").toUtf8(), QStringLiteral("平均数据").toUtf8()};
    for (int s = 0; s < kSheets; ++s)
        if (name == names[static_cast<std::size_t>(s)]) return s;
    return -1;
}

// The field of block value `k` in a row: history column `history_col`.
QByteArrayView field_of(const std::array<QByteArrayView, kFields>& f, int k) {
    return f[static_cast<std::size_t>(
        measure::kBlockLayout[static_cast<std::size_t>(k)].history_col)];
}

// A cell as the history grid writes it ("230.10", "NaN", "-Inf"); NaN when it is none.
double number(QByteArrayView text) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    return ec == std::errc() && p == end && !text.isEmpty() ? v : std::nan("");
}

// The fields of a line at its commas outside quotes (a quoted field is taken
// between its quotes as it stands: no field read here holds a quote); false
// unless there are exactly N.
template <std::size_t N> bool split(QByteArrayView line, std::array<QByteArrayView, N>& out) {
    std::size_t n = 0;
    qsizetype k = 0; // where the field begins
    while (true) {
        if (n == N) return false;
        qsizetype end = k;
        if (k < line.size() && line[k] == '"') {
            end = k + 1;
            while (end < line.size() &&
                   !(line[end] == '"' && (end + 1 == line.size() || line[end + 1] != '"')))
                end += line[end] == '"' ? 2 : 1;
            end = std::min(end, line.size());
            out[n++] = line.sliced(k + 1, end - k - 1);
            ++end; // past the closing quote
            if (end < line.size() && line[end] != ',') return false;
        } else {
            while (end < line.size() && line[end] != ',')
                ++end;
            out[n++] = line.sliced(k, end - k);
        }
        if (end >= line.size()) return n == N;
        k = end + 1; // past the comma
    }
}

int two_digits(QByteArrayView t, qsizetype at) {
    const char a = t[at], b = t[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

// "MM-dd HH:mm:ss" as seconds of the wall clock since 1970, in the year that
// puts the date nearest the file's day (a poll begun before midnight may be
// in the next day's file, and the new year's first file has December's).
std::optional<qint64> wall_seconds(QByteArrayView stamp, const QDate& day) {
    if (stamp.size() != 14 || stamp[2] != '-' || stamp[5] != ' ' || stamp[8] != ':' ||
        stamp[11] != ':')
        return std::nullopt;
    const int month = two_digits(stamp, 0), d = two_digits(stamp, 3);
    const QTime time(two_digits(stamp, 6), two_digits(stamp, 9), two_digits(stamp, 12));
    if (month < 0 || d < 0 || !time.isValid()) return std::nullopt;
    std::optional<qint64> best_day;
    for (const int year : {day.year() - 1, day.year(), day.year() + 1}) {
        const QDate date(year, month, d);
        if (date.isValid() && (!best_day || std::abs(date.toJulianDay() - day.toJulianDay()) <
                                                std::abs(*best_day - day.toJulianDay())))
            best_day = date.toJulianDay();
    }
    if (!best_day) return std::nullopt;
    return (*best_day - kUnixEpochJulianDay) * 86400 + time.msecsSinceStartOfDay() / 1000;
}

qint64 floor_to(qint64 v, qint64 step) {
    const qint64 q = v / step;
    return (q * step > v ? q - 1 : q) * step;
}

// FNV-1a: the same lines digest alike whichever file they are in.
quint64 digest(quint64 h, QByteArrayView bytes) {
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}
constexpr quint64 kDigestStart = 0xcbf29ce484222325ULL;

} // namespace

std::optional<JournalName> journal_name(const QString& file_name) {
    static const QRegularExpression re(
        QStringLiteral("^(.*)\\((\\d\\d)(\\d\\d)(\\d\\d)\\)(?:(.*)地址(\\d+))?\\.csv$"));
    const auto m = re.match(file_name);
    if (!m.hasMatch()) return std::nullopt;
    // "yy" of the journal's name is this century's: the program writes no other.
    const QDate day(2000 + m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!day.isValid()) return std::nullopt;
    return JournalName{m.captured(1), day, m.captured(5), m.hasCaptured(6)};
}

JournalReader::JournalReader(const JournalName& name, QTimeZone zone, PollSink sink)
    : name_(name), wall_(std::move(zone)), sink_(std::move(sink)) {}

void JournalReader::line(QByteArrayView text) {
    if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
    int address = 0;
    if (name_.bus) {
        const qsizetype comma = text.indexOf(',');
        if (comma < 1 || comma > 3) return;
        const auto [p, ec] = std::from_chars(text.data(), text.data() + comma, address);
        if (ec != std::errc() || p != text.data() + comma || address < 1 || address > 247) return;
        text = text.sliced(comma + 1);
    }
    std::array<QByteArrayView, kFields> f;
    if (!split(text, f)) return;
    const int sheet = sheet_of(f[0]);
    if (sheet < 0) return; // the header, or no row of ours
    const auto wall = wall_seconds(f[1], name_.day);
    if (!wall) return;

    Meter& m = meters_[address];
    const Instant at = wall_.instant(*wall, m.last);
    m.last = at.utc;
    JournalPoll& p = m.poll;
    if (sheet == 0) {
        p = JournalPoll{};
        p.address = address;
        p.at = at.utc;
        p.interval = floor_to(*wall, kIntervalSeconds) - at.offset;
        p.digest = kDigestStart;
        m.next = 1;
    } else if (m.next != sheet || at.utc < p.at || at.utc - p.at > kPollSpan) {
        m.next = 0; // a row twice, or one missing: this poll is not whole
        return;
    } else {
        ++m.next;
    }
    p.digest = digest(p.digest, text);
    p.digest = digest(p.digest, "\n");
    const auto keep = [&p](double& to, double v) {
        to = v;
        if (!std::isfinite(v)) p.numbers = false;
    };
    if (sheet < 3) {
        keep(p.u[static_cast<std::size_t>(sheet)], number(field_of(f, 0)));
        keep(p.thd_u[static_cast<std::size_t>(sheet)], number(field_of(f, 17)));
        return;
    }
    keep(p.f, number(field_of(f, 7)));
    m.next = 0;
    // The instant too: on the day the clock is put back, an hour's stamps come twice.
    p.digest = digest(p.digest, QByteArrayView(reinterpret_cast<const char*>(&p.at), sizeof p.at));
    sink_(p);
}

void read_journal(QIODevice& in, const JournalName& name, const QTimeZone& zone,
                  const JournalReader::PollSink& sink) {
    JournalReader reader(name, zone, sink);
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    QByteArray line;
    line.reserve(kMaxJournalLine);
    bool overlong = false; // the line so far is longer than any row: skipped to its end
    auto end_line = [&] {
        if (!overlong) {
            QByteArrayView l(line);
            if (l.endsWith('\r')) l.chop(1);
            reader.line(l);
        }
        line.clear();
        overlong = false;
    };
    while (true) {
        const qint64 got = in.read(chunk.data(), chunk.size());
        if (got <= 0) break;
        QByteArrayView rest(chunk.constData(), got);
        while (!rest.isEmpty()) {
            const qsizetype nl = rest.indexOf('\n');
            const QByteArrayView piece = nl < 0 ? rest : rest.first(nl);
            if (!overlong && line.size() + piece.size() <= kMaxJournalLine)
                line.append(piece);
            else
                overlong = true, line.clear();
            if (nl < 0) break;
            end_line();
            rest = rest.sliced(nl + 1);
        }
    }
    if (!line.isEmpty()) end_line(); // a last line without its line end
}

} // namespace dpm::diagnostics
