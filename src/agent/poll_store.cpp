/*
 * Keeps polls in numbered segment files until every output has taken them or the size cap pushes
 * them out. append() writes a record to the newest segment and schedules a commit; when that sync
 * ends, on_synced() raises durable_seq_ and emits appended(). An output then reads with pending(),
 * which moves nothing on past good records, and confirms with acknowledge(), which moves its
 * cursor and position and deletes segments no output needs any more. open() must come first: it
 * takes the lock, repairs the end of the newest segment and places each output, and from then on
 * there is always at least one segment.
 */
#include "agent/poll_store.h"

#include "agent/poll_record_codec.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dpm::agent {

namespace {

constexpr qint64 kHeader = static_cast<qint64>(kSegmentHeaderSize);
// The largest value, so that it marks an output without a position yet and also serves as the
// start of the search for the least position.
constexpr std::uint64_t kNoPosition = std::numeric_limits<std::uint64_t>::max();

#define TRY(expr)                                                                                  \
    do {                                                                                           \
        if (auto r_ = (expr); !r_) return failed(r_.error());                                      \
    } while (false)

QString os_error() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Twenty digits hold the largest 64-bit number, and the 21st char is the terminator. Seq 1234
// gives polls-v1-00000000000000001234.seg, the form open_folder() looks for.
QString segment_name(std::uint64_t first_seq) {
    char digits[21];
    std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(first_seq));
    return QStringLiteral("polls-v%1-%2.seg").arg(kSegmentVersion).arg(QLatin1String(digits));
}

// Goes on after a short write or an interrupting signal. On failure a part of the data may already
// be in the file, and the caller has to cut it off or remove the file.
Result<void> write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(n < 0 ? os_error() : QStringLiteral("nothing written"));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

int open_file(const QString& path, int flags) {
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0600);
}

} // namespace

PollStore::PollStore(QObject* parent) : QObject(parent) {
    connect(&sync_, &DiskSync::synced, this, &PollStore::on_synced);
    connect(&commit_timer_, &QTimer::timeout, this, &PollStore::commit);
}

PollStore::~PollStore() {
    (void)flush();
}

// Checks the options before anything on the disk is touched. An output's name becomes part of its
// position file's name, which is why no slash or dot is allowed in it.
Result<std::unique_ptr<PollStore>> PollStore::open(PollStoreOptions options, QObject* parent) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    for (std::size_t k = 0; k < options.outputs.size(); ++k) {
        const QString& name = options.outputs[k];
        if (!allowed.match(name).hasMatch())
            return failed(
                QStringLiteral("store output \"%1\": must be 1 to 64 letters, digits, _ or -")
                    .arg(name));
        // Searches only the names before this one. Two outputs of one name would share a position
        // file and overwrite each other's place.
        if (std::find(options.outputs.begin(), options.outputs.begin() + static_cast<long>(k),
                      name) != options.outputs.begin() + static_cast<long>(k))
            return failed(QStringLiteral("store output \"%1\" is named twice").arg(name));
    }
    if (options.cap_bytes < (qint64{64} << 10))
        return failed(QStringLiteral("the store's cap must be at least 64 KiB"));
    std::unique_ptr<PollStore> store(new PollStore(parent));
    store->cap_ = options.cap_bytes;
    // The least cap of 64 KiB makes cap / 8 at least 8192, so the lower bound of 4096 stays below
    // the upper one, as std::clamp needs. With segments of an eighth of the cap at most, dropping
    // the oldest gives up a small share of the store.
    store->segment_limit_ = std::clamp(options.segment_bytes, qint64{4096}, options.cap_bytes / 8);
    store->commit_timer_.setSingleShot(true);
    store->commit_timer_.setInterval(std::max(options.commit_window, std::chrono::milliseconds(0)));
    TRY(store->open_folder(options));
    return store;
}

// The order matters: the lock before any segment is read, the end of the newest segment before the
// positions are compared with it, and a file to write to before place(), which may itself begin a
// new segment.
Result<void> PollStore::open_folder(PollStoreOptions& options) {
    folder_ = QDir::cleanPath(options.folder);
    const QByteArray dir_name = QFile::encodeName(folder_);
    if (!QDir(folder_).exists()) {
        if (!QDir().mkpath(folder_))
            return failed(QStringLiteral("%1: the store's folder cannot be made").arg(folder_));
        ::chmod(dir_name.constData(), 0700);
    }
    dir_fd_.reset(::open(dir_name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd_) return failed(QStringLiteral("%1: %2").arg(folder_, os_error()));

    // One agent a store: a second would hand out and delete the first's records.
    const QString lock_path = folder_ + QStringLiteral("/lock");
    // Opened without O_TRUNC, since the lock is not held yet and emptying the file would wipe the
    // process number of the agent that has it.
    lock_fd_.reset(open_file(lock_path, O_RDWR | O_CREAT));
    if (!lock_fd_) return failed(QStringLiteral("%1: %2").arg(lock_path, os_error()));
    if (::flock(lock_fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return failed(QStringLiteral("%1: %2").arg(lock_path, os_error()));
        char pid[32] = {};
        const ssize_t n = ::pread(lock_fd_.get(), pid, sizeof pid - 1, 0);
        const QByteArray holder = QByteArray(pid, n > 0 ? static_cast<qsizetype>(n) : 0).trimmed();
        return failed(
            QStringLiteral("the store in %1 is in use by another agent%2")
                .arg(folder_, holder.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" (process %1)").arg(QLatin1String(holder))));
    }
    // The number only serves the message above. The lock itself is the flock, which the kernel
    // lets go when the process ends, so a file left by a crash blocks nobody.
    const QByteArray pid = QByteArray::number(static_cast<qlonglong>(::getpid())) + '\n';
    if (::ftruncate(lock_fd_.get(), 0) == 0)
        (void)::pwrite(lock_fd_.get(), pid.data(), pid.size(), 0);

    // The segments, in seq order. One of another version is left alone and
    // the store refused: a newer agent wrote it, and this one cannot keep it.
    static const QRegularExpression pattern(QStringLiteral("^polls-v(\\d+)-(\\d{20})\\.seg$"));
    const QStringList names =
        QDir(folder_).entryList({QStringLiteral("polls-v*.seg")}, QDir::Files);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch()) continue;
        if (m.captured(1).toUInt() != kSegmentVersion)
            return failed(
                QStringLiteral("%1/%2: a store of another version (%3, this agent keeps %4)")
                    .arg(folder_, name, m.captured(1))
                    .arg(kSegmentVersion));
        bool ok = false;
        const std::uint64_t first = m.captured(2).toULongLong(&ok);
        // Seq 0 is no record: a position of 0 means nothing taken yet, and the position before a
        // first record is its seq less one, which would wrap around. Twenty digits can also exceed
        // 64 bits, and then `ok` is false.
        if (!ok || first == 0) continue;
        const QString path = folder_ + QLatin1Char('/') + name;
        segments_.push_back({first, first, QFileInfo(path).size(), path, std::nullopt});
    }
    std::sort(segments_.begin(), segments_.end(),
              [](const Segment& a, const Segment& b) { return a.first_seq < b.first_seq; });
    // An older segment ends where the next one begins; the newest's end is found by reading it.
    for (std::size_t k = 0; k + 1 < segments_.size(); ++k)
        segments_[k].end_seq = segments_[k + 1].first_seq;

    // Older segments whose header is spoilt cannot be read at all.
    for (std::size_t k = 0; k + 1 < segments_.size();) {
        Segment& s = segments_[k];
        std::uint8_t header[kSegmentHeaderSize];
        const UniqueFd fd(open_file(s.path, O_RDONLY));
        const bool whole = fd && ::pread(fd.get(), header, sizeof header, 0) == kHeader &&
                           read_segment_header(header) == s.first_seq;
        if (whole) {
            ++k;
            continue;
        }
        // end_seq is one past the last record, so the difference is the number of records in the
        // file. Erasing leaves a gap in the seqs, which read() steps over, and k stays, as the
        // next segment has moved into its place.
        lost_ += s.end_seq - s.first_seq;
        ::unlink(QFile::encodeName(s.path).constData());
        segments_.erase(segments_.begin() + static_cast<long>(k));
    }
    // The newest: read to its end, a record cut short there cut off.
    std::uint64_t lost_at_end = 0;
    if (!segments_.empty()) {
        auto lost = scan_newest();
        if (!lost) return failed(lost.error());
        lost_at_end = *lost;
    }
    for (const Segment& s : segments_)
        total_bytes_ += s.bytes;
    if (!segments_.empty()) next_seq_ = segments_.back().end_seq;

    // The outputs' positions. None may be past the records kept: a record it
    // took is gone (spoilt at the end of the newest segment), and the seqs
    // from there on go to new polls, which it must not skip.
    std::uint64_t furthest = 0;
    for (const QString& name : options.outputs) {
        auto file =
            PositionFile::open(folder_ + QLatin1Char('/') + name + QStringLiteral(".position"));
        if (!file) return failed(file.error());
        auto o = std::make_unique<Output>();
        o->name = name;
        o->file = std::move(*file);
        // Never written whole: from the oldest record kept. New: from the
        // next poll, once its file is sure to be there (a position file lost
        // in a crash would make it new again, and skip what it had not taken).
        o->position = o->file.existed() ? o->file.stored().value_or(0) : kNoPosition;
        if (!o->file.existed()) dir_dirty_ = true;
        // Outputs without a position are left out, or kNoPosition would become the furthest of
        // all.
        if (o->position != kNoPosition) furthest = std::max(furthest, o->position);
        outputs_.push_back(std::move(o));
    }
    if (segments_.empty()) {
        // With no segment left the positions are the only trace of the numbering: if an output
        // took 500, the next poll becomes 501 and is not mistaken for one already taken.
        next_seq_ = std::max<std::uint64_t>(next_seq_, furthest + 1);
    } else if (furthest >= next_seq_) {
        // Both figures count the same missing records, so the larger is taken and not their sum.
        // With 100 the last record kept, an output at 105 and 3 found lost by the scan, 5 are
        // lost.
        lost_ += std::max(lost_at_end, furthest - (next_seq_ - 1));
        lost_at_end = 0;
    }
    lost_ += lost_at_end;
    for (auto& o : outputs_) {
        if (o->position == kNoPosition || o->position >= next_seq_) {
            // Set back to the last record kept, so that the next poll is the first one offered.
            // The flush at the end makes this durable.
            o->position = next_seq_ - 1;
            TRY(o->file.write(o->position));
            o->dirty = true;
        }
    }
    if (segments_.empty()) {
        // The rest of the class reaches for the front and back of segments_ without asking whether
        // there is one.
        TRY(start_segment());
    } else {
        write_fd_.reset(open_file(segments_.back().path, O_WRONLY | O_APPEND));
        if (!write_fd_)
            return failed(QStringLiteral("%1: %2").arg(segments_.back().path, os_error()));
    }
    for (auto& o : outputs_)
        TRY(place(*o));
    remove_taken();
    // Puts new files, folder entries and positions on the disk before the store is used, and
    // raises durable_seq_ so that the records found here can be offered.
    return flush();
}

// Finds where the newest segment really ends, cuts off what follows and returns how many whole
// records that cost. A segment without a good header is removed and the one before it scanned
// instead, so the loop may run several times; with none left it returns 0.
Result<std::uint64_t> PollStore::scan_newest() {
    while (!segments_.empty()) {
        Segment& s = segments_.back();
        UniqueFd fd(open_file(s.path, O_RDWR));
        if (!fd) return failed(QStringLiteral("%1: %2").arg(s.path, os_error()));
        std::uint8_t header[kSegmentHeaderSize];
        const ssize_t n = ::pread(fd.get(), header, sizeof header, 0);
        if (n != kHeader || read_segment_header(header) != s.first_seq) {
            // Made but its header not written whole (a crash right after it
            // was made), or spoilt: it goes, and the segment before it is the newest.
            if (n < 0) return failed(QStringLiteral("%1: %2").arg(s.path, os_error()));
            if (s.bytes > kHeader) lost_ += records_after(fd.get(), 0, s.first_seq);
            ::unlink(QFile::encodeName(s.path).constData());
            segments_.pop_back();
            continue;
        }
        SegmentReader reader(fd.get(), kHeader);
        std::uint64_t seq = s.first_seq;
        for (;;) {
            const SegmentReader::Step step = reader.next(seq, nullptr);
            if (step == SegmentReader::Step::record) {
                ++seq;
                continue;
            }
            // A read error says nothing about the records, so opening fails here and the file is
            // not cut.
            if (step == SegmentReader::Step::failed)
                return failed(QStringLiteral("%1: %2").arg(s.path, reader.error()));
            break;
        }
        const qint64 good = reader.offset();
        std::uint64_t lost = 0;
        if (good < s.bytes) {
            // What follows the last whole record: the record a crash cut
            // short, or garbage. Whole records found after it mean the one
            // there was whole too, and spoilt: it and they are lost.
            const std::uint64_t after = records_after(fd.get(), good + 1, seq);
            // With seq 101 the next one expected and 2 whole records found further on, 3 are lost:
            // those 2 and the spoilt one before them. With none found it was a write cut short,
            // which is not counted as a loss.
            lost = after > 0 ? after + 1 : 0;
            // Cut and synced before anything is appended, so that no new record lands behind bytes
            // that cannot be read past.
            if (::ftruncate(fd.get(), good) != 0 || ::fdatasync(fd.get()) != 0)
                return failed(QStringLiteral("%1: %2").arg(s.path, os_error()));
            torn_bytes_ += s.bytes - good;
            s.bytes = good;
        }
        s.end_seq = seq;
        return lost;
    }
    return std::uint64_t{0};
}

// Turns an output's position into a cursor: the next seq, its segment and the offset there. With
// segments from 1, 101 and 251 and a position of 180, it begins at 101 and reads past 180, which
// leaves the cursor at 181. The newest segment must already have its true end.
Result<void> PollStore::place(Output& o) {
    // A position before the oldest record kept (what it had not taken was
    // dropped, or deleted before the position reached the disk): from there.
    Cursor c{segments_.front().first_seq, segments_.front().first_seq, kHeader};
    for (const Segment& s : segments_) {
        if (o.position + 1 >= s.first_seq) c = {s.first_seq, s.first_seq, kHeader};
    }
    const Segment& newest = segments_.back();
    // Spares the usual start, an output that is up to date, from reading the whole newest segment.
    if (o.position + 1 == next_seq_ && !newest.spoilt_from)
        c = {next_seq_, newest.first_seq, newest.bytes}; // took every record: at the end
    else if (o.position + 1 > c.seq)
        TRY(read(o, c, o.position, std::numeric_limits<std::size_t>::max(), nullptr));
    o.cursor = c;
    // Taken back from the cursor, which may have landed further on: a position of 40 with 101 the
    // oldest record kept becomes 100.
    o.position = c.seq - 1;
    return {};
}

PollStore::Output* PollStore::find(const QString& name) {
    for (auto& o : outputs_)
        if (o->name == name) return o.get();
    return nullptr;
}

const PollStore::Output* PollStore::find(const QString& name) const {
    for (const auto& o : outputs_)
        if (o->name == name) return o.get();
    return nullptr;
}

SegmentReader& PollStore::reader_for(Output& o, const Segment& s) {
    // Each output keeps one segment open, known by its first seq. The reader goes before the
    // descriptor it reads from is replaced.
    if (!o.reader || o.reading != s.first_seq) {
        o.reader.reset();
        o.read_fd.reset(open_file(s.path, O_RDONLY));
        o.reading = s.first_seq;
        // A file that cannot be opened reads as failed (its descriptor -1).
        o.reader = std::make_unique<SegmentReader>(o.read_fd.get(), kHeader);
    }
    return *o.reader;
}

// Moves `c` over the records up to `last`, at most `max` of them, and collects them when `out` is
// given. `c` is apart from the output's own cursor, so a caller can look ahead and keep the result
// or not. Spoilt stretches are passed over without counting towards `max`, so `c` can end beyond
// `last`.
Result<void> PollStore::read(Output& o, Cursor& c, std::uint64_t last, std::size_t max,
                             std::vector<PollRecord>* out) {
    std::size_t count = 0;
    while (c.seq <= last && count < max) {
        // Looked up anew in each round, because spoilt() may have added a segment in the one
        // before.
        const auto at =
            std::lower_bound(segments_.begin(), segments_.end(), c.segment,
                             [](const Segment& s, std::uint64_t f) { return s.first_seq < f; });
        if (at == segments_.end() || at->first_seq != c.segment)
            return failed(QStringLiteral("the store lost its place in %1").arg(folder_));
        Segment* s = &*at;
        if (c.seq >= s->end_seq) {
            const auto next = std::next(at);
            if (next == segments_.end()) break;
            // Seqs may jump where a segment between was removed: after 1 to 100 with 251 the next
            // segment's first, the cursor goes from 101 to 251.
            c = {std::max(c.seq, next->first_seq), next->first_seq, kHeader};
            continue;
        }
        SegmentReader& reader = reader_for(o, *s);
        // pending() and acknowledge() share the output's reader, so it may stand elsewhere after
        // the last call.
        reader.seek(c.offset);
        PollRecord record;
        const SegmentReader::Step step = reader.next(c.seq, out ? &record : nullptr);
        if (step == SegmentReader::Step::record) {
            if (out) out->push_back(std::move(record));
            ++c.seq;
            c.offset = reader.offset();
            ++count;
            continue;
        }
        // A file that cannot be read now (a disk error) is tried again
        // later; one that cannot even be opened is as good as spoilt.
        if (step == SegmentReader::Step::failed && o.read_fd)
            return failed(QStringLiteral("%1: %2").arg(s->path, reader.error()));
        // Spoilt (or unreadable): nothing after this record in the segment
        // can be trusted, and the rest of it is skipped.
        const std::uint64_t end = s->end_seq;
        TRY(spoilt(*s, c.seq));
        // The next round finds the cursor at the segment's end and moves on. With records 101 to
        // 200 and 150 spoilt, the cursor goes to 201 and 51 records count as lost.
        c.seq = end;
    }
    return {};
}

Result<void> PollStore::spoilt(Segment& s, std::uint64_t seq) {
    // Several outputs can run into the same record; the loss is counted for the first one alone.
    if (!s.spoilt_from) {
        s.spoilt_from = seq;
        lost_ += s.end_seq - seq;
    }
    // New polls go to a new segment, not after a record nobody can read past.
    if (&s == &segments_.back()) TRY(start_segment());
    return {};
}

// Offers records up to durable_seq_ and leaves the cursor where it is, so asking again without an
// acknowledge gives the same records. Where the reading ended is kept in `ahead` for the
// acknowledge that follows.
Result<std::vector<PollRecord>> PollStore::pending(const QString& output, std::size_t max) {
    Output* o = find(output);
    if (!o) return failed(QStringLiteral("the store feeds no output \"%1\"").arg(output));
    std::vector<PollRecord> records;
    Cursor c = o->cursor;
    TRY(read(*o, c, durable_seq_, max, &records));
    if (records.empty()) {
        // Nothing to give, though records were skipped as spoilt: the output is past them.
        if (c.seq != o->cursor.seq) {
            o->cursor = c;
            TRY(set_position(*o, c.seq - 1));
        }
        // A seq of 0 means no place remembered, since no acknowledged record is followed by it.
        o->ahead = {0, 0, 0};
    } else {
        o->ahead = c;
    }
    return records;
}

bool PollStore::has_pending(const QString& output) const {
    const Output* o = find(output);
    // True may still be followed by an empty pending(), when all that is left turns out to be
    // spoilt.
    return o && o->position < durable_seq_;
}

// Takes every record up to `seq` as delivered. Repeating an old seq does nothing, and one beyond
// durable_seq_ is refused, as pending() cannot have offered it.
Result<void> PollStore::acknowledge(const QString& output, std::uint64_t seq) {
    Output* o = find(output);
    if (!o) return failed(QStringLiteral("the store feeds no output \"%1\"").arg(output));
    if (seq <= o->position) return {};
    if (seq > durable_seq_)
        return failed(QStringLiteral("record %1 was not offered to %2").arg(seq).arg(output));
    // After a batch of 181 to 200, `ahead` stands at 201 and acknowledging 200 just adopts it.
    // Acknowledging 190 has to read from 181 again to find the offset where 191 begins.
    if (o->ahead.seq == seq + 1) {
        o->cursor = o->ahead;
    } else {
        Cursor c = o->cursor;
        TRY(read(*o, c, seq, std::numeric_limits<std::size_t>::max(), nullptr));
        o->cursor = c;
    }
    o->ahead = {0, 0, 0};
    // The cursor decides and not `seq`, as it may have passed spoilt records behind it.
    TRY(set_position(*o, o->cursor.seq - 1));
    remove_taken();
    return {};
}

Result<void> PollStore::set_position(Output& o, std::uint64_t seq) {
    // Made durable with the next appends' sync, not with one of its own: a
    // position the disk lost only offers its records again.
    o.position = seq;
    o.dirty = true;
    return o.file.write(seq);
}

// Without outputs this is kNoPosition, which counts every record as taken.
std::uint64_t PollStore::least_position() const {
    std::uint64_t least = kNoPosition;
    for (const auto& o : outputs_)
        least = std::min(least, o->position);
    return least;
}

std::uint64_t PollStore::dropped(const QString& output) const {
    const Output* o = find(output);
    return o ? o->dropped : 0;
}

// Returns the record's seq once it is written, before it is synced; outputs see it after the
// commit. The seq is used up only when the whole record was written, so a failed append leaves no
// gap.
Result<std::uint64_t> PollStore::append(qint64 time_ms, const QString& meter,
                                        const std::vector<Sample>& samples) {
    if (const auto fault = record_fault(meter, samples)) return failed(*fault);
    scratch_.clear();
    encode_record(next_seq_, time_ms, meter, samples, scratch_);
    const auto size = static_cast<qint64>(scratch_.size());
    const Segment& newest = segments_.back();
    // With a limit of 8192 and 8150 bytes in the segment, a record of 58 bytes begins a new one. A
    // segment still empty is not left for its size.
    if (!write_fd_ || (newest.bytes + size > segment_limit_ && newest.end_seq > newest.first_seq))
        TRY(start_segment());
    TRY(make_room(size));
    // Fetched again, as both steps above may have added a segment. Its `bytes` is the length known
    // to be good, to which a failed write is cut back.
    Segment& s = segments_.back();
    if (auto written = write_all(write_fd_.get(), scratch_.constData(), scratch_.size());
        !written) {
        // Nothing may follow a part of a record: cut it off, or write on in a new segment.
        if (::ftruncate(write_fd_.get(), s.bytes) != 0) write_fd_.reset();
        return failed(QStringLiteral("%1: %2").arg(s.path, written.error()));
    }
    s.bytes += size;
    total_bytes_ += size;
    bytes_written_ += static_cast<std::uint64_t>(size);
    const std::uint64_t seq = next_seq_++;
    s.end_seq = next_seq_;
    schedule_commit();
    return seq;
}

Result<void> PollStore::start_segment() {
    const QString path = folder_ + QLatin1Char('/') + segment_name(next_seq_);
    UniqueFd fd(open_file(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND));
    if (!fd) return failed(QStringLiteral("%1: %2").arg(path, os_error()));
    const QByteArray header = segment_header(next_seq_);
    if (auto written = write_all(fd.get(), header.constData(), header.size()); !written) {
        ::unlink(QFile::encodeName(path).constData());
        return failed(QStringLiteral("%1: %2").arg(path, written.error()));
    }
    // Nothing of the store changes until the new header is written, so a failure leaves the old
    // segment in use. The old descriptor is kept for the next sync, since its last records may not
    // be on the disk yet.
    if (write_fd_) unsynced_.push_back(std::move(write_fd_));
    write_fd_ = std::move(fd);
    segments_.push_back({next_seq_, next_seq_, kHeader, path, std::nullopt});
    total_bytes_ += kHeader;
    bytes_written_ += kSegmentHeaderSize;
    // The folder has to be synced too, or a crash could lose the new file's name along with its
    // records.
    dir_dirty_ = true;
    schedule_commit();
    return {};
}

// Drops whole segments from the oldest on until the bytes fit under the cap, whether or not the
// outputs have taken them.
Result<void> PollStore::make_room(qint64 bytes) {
    while (total_bytes_ + bytes > cap_) {
        if (segments_.size() == 1) {
            const Segment& only = segments_.back();
            // A single empty segment cannot be made smaller, so the record is written all the
            // same. A single one with records gets a successor first, so that it can be dropped.
            if (only.end_seq == only.first_seq) break; // nothing to drop
            TRY(start_segment());
        }
        TRY(drop_oldest());
    }
    return {};
}

Result<void> PollStore::drop_oldest() {
    const Segment& s = segments_.front();
    // Records from a spoilt one on were counted as lost already.
    const std::uint64_t last = (s.spoilt_from ? *s.spoilt_from : s.end_seq) - 1;
    const std::uint64_t least = least_position();
    // Counts what at least one output had not taken. For records 101 to 200 with outputs at 150
    // and 50, dropped_ rises by 100, the first output's count by 50 and the second's by 100; the
    // 100 before the segment bounds the count to this file.
    if (least < last) dropped_ += last - std::max(least, s.first_seq - 1);
    for (auto& o : outputs_) {
        if (o->position < last) o->dropped += last - std::max(o->position, s.first_seq - 1);
    }
    remove_oldest();
    for (auto& o : outputs_) {
        // Removing the segment moved the cursors that stood in it, and their positions have to
        // follow.
        if (o->position + 1 != o->cursor.seq) TRY(set_position(*o, o->cursor.seq - 1));
    }
    return {};
}

// Needs a second segment, to which cursors in the oldest one move. The segment is copied, as its
// entry is gone before its path and size are used.
void PollStore::remove_oldest() {
    const Segment s = segments_.front();
    segments_.pop_front();
    const Segment& next = segments_.front();
    for (auto& o : outputs_) {
        if (o->cursor.segment == s.first_seq)
            o->cursor = {std::max(o->cursor.seq, next.first_seq), next.first_seq, kHeader};
        // It may point into the removed segment. The next acknowledge then finds its place by
        // reading from the cursor.
        o->ahead = {0, 0, 0};
        // An unlinked file keeps its disk space while a descriptor is open, so the reader's is
        // closed too.
        if (o->reading == s.first_seq) {
            o->reader.reset();
            o->read_fd.reset();
        }
    }
    ::unlink(QFile::encodeName(s.path).constData());
    total_bytes_ -= s.bytes;
}

void PollStore::remove_taken() {
    // The newest segment stays even when all is taken, because appends go there. One with records
    // 101 to 200 has end_seq 201 and goes once the least position is 200.
    while (segments_.size() > 1 && least_position() >= segments_.front().end_seq - 1)
        remove_oldest();
}

void PollStore::schedule_commit() {
    // A commit already waiting takes later appends along. The timer is not started anew, so steady
    // appends cannot put the sync off for ever.
    if (commit_posted_) return;
    commit_posted_ = true;
    if (commit_timer_.interval() > 0)
        commit_timer_.start();
    else
        QMetaObject::invokeMethod(this, &PollStore::commit, Qt::QueuedConnection);
}

std::vector<int> PollStore::files_to_sync() const {
    std::vector<int> fds;
    if (write_fd_) fds.push_back(write_fd_.get());
    for (const UniqueFd& fd : unsynced_)
        fds.push_back(fd.get());
    if (dir_dirty_) fds.push_back(dir_fd_.get());
    for (const auto& o : outputs_)
        if (o->dirty) fds.push_back(o->file.fd());
    return fds;
}

bool PollStore::needs_sync() const {
    // Changed positions alone do not ask for a sync; files_to_sync() adds them when records or new
    // files bring one about.
    return durable_seq_ + 1 != next_seq_ || !unsynced_.empty() || dir_dirty_;
}

void PollStore::commit() {
    commit_posted_ = false;
    if (sync_.busy()) return; // on_synced() commits what came meanwhile
    if (!needs_sync()) return;
    // The token is the last record written so far. Records appended while the sync runs are beyond
    // it and wait for the next one.
    sync_.start(files_to_sync(), next_seq_ - 1);
    unsynced_.clear();
    dir_dirty_ = false;
    for (auto& o : outputs_)
        o->dirty = false;
}

void PollStore::on_synced(std::uint64_t token, const QString& error) {
    if (!error.isEmpty()) emit sync_failed(error);
    sync_error_ = error;
    // An error is reported but holds no records back: the token counts either way, and the outputs
    // go on being fed. A flush() may have gone past this token already, and durable_seq_ must not
    // fall back.
    if (token > durable_seq_) {
        durable_seq_ = token;
        emit appended();
    }
    if (needs_sync()) schedule_commit();
}

// Syncs at once in the calling thread, after waiting for a sync under way, and leaves no commit
// scheduled. Changed positions are written out here even when no record is new.
Result<void> PollStore::flush() {
    sync_.wait();
    commit_timer_.stop();
    commit_posted_ = false;
    QString error;
    for (int fd : files_to_sync()) {
        sync_.count_sync();
        // Goes on with the other files after a failure and keeps the first error for the caller.
        if (::fdatasync(fd) != 0 && error.isEmpty()) error = os_error();
    }
    unsynced_.clear();
    dir_dirty_ = false;
    for (auto& o : outputs_)
        o->dirty = false;
    if (durable_seq_ + 1 < next_seq_) {
        durable_seq_ = next_seq_ - 1;
        emit appended();
    }
    sync_error_ = error;
    if (!error.isEmpty()) return failed(QStringLiteral("%1: %2").arg(folder_, error));
    return {};
}

} // namespace dpm::agent
