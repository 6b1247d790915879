// A history journal from any bytes, read as "dpm-cli pq" reads it: every poll
// it gives is whole (its meter's address, its numbers, its instant inside its
// interval), reading it in small pieces gives the same polls, and the file
// given twice is judged as given once. The first byte picks the file's name
// (the window's or a bus meter's, on an ordinary day, the days the clock is
// changed, New Year's Day).

#include "diagnostics/journal_quality.h"
#include "diagnostics/journal_reader.h"
#include "fuzz_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace dpm;

namespace {

// Names with 地址 and a number are a bus meter's, the others the window's. In the zone used below,
// clocks go back on 251026 and forward on 260329.
const char* const kNames[] = {"数据日志(260302).csv", "数据日志(260302)地址5.csv",
                              "数据日志(251026).csv", "数据日志(260329)ttyUSB0-地址7.csv",
                              "数据日志(270101).csv"};

// Hands out at most `step` bytes a read, as a pipe or a slow disk may.
class Trickle : public QIODevice {
public:
    // Keeps only a view, so the bytes must outlive the device.
    Trickle(QByteArrayView data, qint64 step) : data_(data), step_(step) {}

protected:
    // The smallest of three limits decides: with a step of 3, 10 bytes left and 4096 asked for, 3
    // are handed out. Once at_ reaches the end, n is 0 and nothing is copied.
    qint64 readData(char* to, qint64 max) override {
        const qint64 n = std::min({max, step_, static_cast<qint64>(data_.size() - at_)});
        std::copy_n(data_.data() + at_, n, to);
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    // Being sequential, it cannot be seeked as the QBuffer of the first reading can, so the reader
    // has to manage going forward only.
    bool isSequential() const override { return true; }

private:
    QByteArrayView data_;
    qint64 step_;
    qint64 at_ = 0;
};

// Both readings of the bytes go through here, so they differ only in the device they read from.
std::vector<diagnostics::JournalPoll> polls_of(QIODevice& in, const diagnostics::JournalName& name,
                                               const QTimeZone& zone) {
    std::vector<diagnostics::JournalPoll> polls;
    diagnostics::read_journal(in, name, zone,
                              [&](const diagnostics::JournalPoll& p) { polls.push_back(p); });
    return polls;
}

// Meters and quantities are compared by position, so the same results in another order count as
// different. Each pair of sizes is compared before its elements, which keeps the indexes into b
// and y in range.
bool same_judgement(const std::vector<diagnostics::JournalQuality>& a,
                    const std::vector<diagnostics::JournalQuality>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t m = 0; m < a.size(); ++m) {
        const diagnostics::SurveyResult &x = a[m].survey, &y = b[m].survey;
        if (a[m].meter != b[m].meter || a[m].polls != b[m].polls ||
            a[m].left_out != b[m].left_out || x.period != y.period || x.valid != y.valid ||
            x.short_of_polls != y.short_of_polls || x.quantities.size() != y.quantities.size())
            return false;
        for (std::size_t k = 0; k < x.quantities.size(); ++k)
            if (x.quantities[k].n != y.quantities[k].n ||
                x.quantities[k].share.outside != y.quantities[k].share.outside ||
                x.quantities[k].passes() != y.quantities[k].passes())
                return false;
    }
    return true;
}

} // namespace

// The bytes are read three ways: whole from a buffer, in pieces through Trickle, and from a file
// on disk by journal_quality. The polls of the first reading are the measure for the other two.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // One directory serves the whole run. Files in it are named from kNames and truncated on each
    // write, so it never holds more than five.
    static const QTemporaryDir dir;
    static const QTimeZone zone("Europe/Berlin");
    const char* file_name = kNames[data[0] % std::size(kNames)];
    // The first byte is not part of the journal; an input of one byte is therefore an empty
    // journal.
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    const auto name = diagnostics::journal_name(QString::fromUtf8(file_name));
    fuzz::require(name.has_value(), "the harness's names are journals' names");

    QBuffer whole;
    whole.setData(bytes);
    whole.open(QIODevice::ReadOnly);
    const auto polls = polls_of(whole, *name, zone);
    const qint64 day = name->day.startOfDay(zone).toSecsSinceEpoch();
    for (const diagnostics::JournalPoll& p : polls) {
        fuzz::require(name->bus ? p.address >= 1 && p.address <= 247 : p.address == 0,
                      "a poll's meter is the file's kind");
        // A poll whose `numbers` is false is exempt, so its values are not looked at.
        fuzz::require(!p.numbers || (std::isfinite(p.f) &&
                                     std::all_of(p.u.begin(), p.u.end(),
                                                 [](double v) { return std::isfinite(v); }) &&
                                     std::all_of(p.thd_u.begin(), p.thd_u.end(),
                                                 [](double v) { return std::isfinite(v); })),
                      "a poll with numbers has only numbers");
        // `interval` is the start in seconds and the end is exclusive: an interval at 1200 takes
        // polls from 1200 to 1799.
        fuzz::require(p.at >= p.interval && p.at < p.interval + 600,
                      "a poll is inside its 10-minute interval");
        // Half a year is about 183 days, so 190 leaves some slack. In the file of 270101, a poll
        // of 31 December has to fall in 2026, one day off, since in 2027 it would be 364 days
        // away.
        fuzz::require(std::abs(p.at - day) <= 190 * 86400, "a poll's year is the file's nearest");
    }

    // The step runs from 1 byte (first byte 0 to 7) to 32 (248 to 255).
    Trickle piecemeal(QByteArrayView(bytes), 1 + data[0] / 8);
    // Unbuffered keeps QIODevice from collecting the pieces in a read buffer of its own before the
    // reader sees them.
    piecemeal.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    const auto again = polls_of(piecemeal, *name, zone);
    // The sizes are compared first because std::equal is given no end for `again` and would run
    // past a shorter one.
    fuzz::require(again.size() == polls.size() &&
                      std::equal(polls.begin(), polls.end(), again.begin(),
                                 [](const auto& a, const auto& b) {
                                     return a.at == b.at && a.digest == b.digest &&
                                            a.address == b.address;
                                 }),
                  "read in pieces, the same polls");

    // journal_quality is given a path and no JournalName, so the file on disk has to bear the
    // chosen name.
    const QString path = QDir(dir.path()).filePath(QString::fromUtf8(file_name));
    {
        // The enclosing block closes the file, so its bytes are written out before journal_quality
        // opens it by path.
        QFile file(path);
        // A disk that cannot be written says nothing about the reader, so the input is dropped
        // without a finding.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            return 0;
    }
    const auto once = diagnostics::journal_quality({path}, 230, zone);
    const auto twice = diagnostics::journal_quality({path, path}, 230, zone);
    fuzz::require(once.ok() == twice.ok(), "given twice, read as once");
    // Ties the judgement to the first reading: it succeeds exactly when that reading gave at least
    // one poll.
    fuzz::require(once.ok() == !polls.empty(), "judged when it holds a poll");
    if (!once) return 0;
    fuzz::require(same_judgement(*once, *twice), "given twice, judged as once");
    for (const diagnostics::JournalQuality& q : *once) {
        const diagnostics::SurveyResult& s = q.survey;
        // The sum may stay below the period, so some intervals may be neither valid nor short of
        // polls.
        fuzz::require(s.valid + s.short_of_polls <= s.period && s.valid >= 0,
                      "the valid intervals are of the period");
        // With no valid interval the order of min, p95 and max is not asked for, but the counts
        // must still be 0.
        for (const diagnostics::SurveyQuantity& x : s.quantities)
            fuzz::require(x.n == s.valid && x.share.outside >= 0 && x.share.outside <= x.n &&
                              (!x.all || (x.all->outside >= 0 && x.all->outside <= x.n)) &&
                              (x.n == 0 || (x.min <= x.p95 && x.p95 <= x.max)),
                          "a limit's figures are of the meter's valid intervals");
    }
    return 0;
}
