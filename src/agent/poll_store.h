#pragma once
// The agent's store on disk between polling and its outputs: every poll is
// appended before it is published, offered to an output only once it is on
// the disk, and kept until every output has taken it; after an outage or a
// restart it is replayed in order with its own time. Bounded: at the cap the
// oldest polls go (counted in dropped()), never the newest, and memory does
// not grow with the backlog (records are read back from the disk).
//
// On disk (one folder, held by one agent through a lock file):
//   polls-v1-<first seq, 20 digits>.seg   segments of records (poll_record_codec.h),
//                                         appended to the newest, deleted whole
//                                         once every output is past them
//   <output>.position                     where each output stands (position_file.h)
//   lock                                  flock'ed by the running agent, its pid inside
// A crash loses at most the poll being written: a record cut short at the end
// of the newest segment is cut off at open; a record spoilt in an older one
// is skipped with the rest of its segment, and counted in lost_to_corruption().
//
// Appends are made durable in groups: the appends of one event-loop pass,
// and those made while a sync is under way, share one fdatasync, run on a
// worker (disk_sync.h); appended() then tells the forwarders.

#include "agent/disk_sync.h"
#include "agent/poll_record.h"
#include "agent/position_file.h"
#include "agent/segment_reader.h"
#include "agent/unique_fd.h"
#include "platform/result.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace dpm::agent {

struct PollStoreOptions {
    QString folder;               // made (0700) when missing
    std::vector<QString> outputs; // each with its own position: [A-Za-z0-9_-]{1,64}
    // 256 MiB holds a day of polls of 60 meters every 10 s (507 bytes a
    // poll of 52 values), nearly two days of 32: a night's or a weekend's
    // outage at a small site, within what a gateway's card or a small /var
    // spares. A day of 512 meters takes 2.1 GiB (bench/store_bench).
    qint64 cap_bytes = qint64{256} << 20;
    // The unit the store deletes in, dropping at the cap included: at most
    // an eighth of the cap, so the cap is kept to within one segment.
    qint64 segment_bytes = qint64{8} << 20;
    // How long appends gather before one sync makes them durable (0: the
    // appends of one event-loop pass, and those made while a sync runs).
    // Polls come one by one as the lines deliver them; at 512 meters every
    // 10 s a sync for each cost 8.7 KB written to the disk per 506-byte poll
    // (a page and the journal each time), 100 ms gather about five: a card's
    // wear down by a factor of about four, for polls offered about 50 ms
    // later. A power cut may lose the polls of the window, never offered;
    // a killed process loses at most the poll being written.
    std::chrono::milliseconds commit_window{100};
};

class PollStore : public QObject {
    Q_OBJECT
public:
    static Result<std::unique_ptr<PollStore>> open(PollStoreOptions options,
                                                   QObject* parent = nullptr);
    ~PollStore() override; // syncs what was appended, lets the folder go

    // Gives the poll its seq and writes it; offered once durable.
    Result<std::uint64_t> append(qint64 time_ms, const QString& meter,
                                 const std::vector<Sample>& samples);
    // Up to `max` durable records the output has not taken, in seq order.
    Result<std::vector<PollRecord>> pending(const QString& output, std::size_t max);
    bool has_pending(const QString& output) const;
    // The output took every record up to `seq` (one pending() gave it).
    Result<void> acknowledge(const QString& output, std::uint64_t seq);
    // Makes everything appended durable now, waiting here (for closing,
    // tests and benchmarks; the agent relies on the group commit).
    Result<void> flush();

    // Records dropped at the cap before every output took them
    // (dpm_store_dropped_total), and those one output missed.
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t dropped(const QString& output) const;
    // Records lost to a spoilt record in a segment (it and what follows it there).
    std::uint64_t lost_to_corruption() const { return lost_; }
    // Bytes cut off the newest segment at open: a record cut short by a crash.
    qint64 torn_bytes() const { return torn_bytes_; }
    qint64 size_bytes() const { return total_bytes_; }
    std::uint64_t last_seq() const { return next_seq_ - 1; }
    std::uint64_t durable_seq() const { return durable_seq_; }
    // Polls appended that some output has not taken yet.
    std::uint64_t backlog() const { return last_seq() - std::min(last_seq(), least_position()); }
    // For benchmarks: fdatasync calls and bytes written to segments.
    std::uint64_t syncs() const { return sync_.syncs(); }
    std::uint64_t bytes_written() const { return bytes_written_; }
    // The last sync's failure (empty when it reached the disk): the polls
    // are offered all the same, publishing goes before keeping on a failing disk.
    const QString& sync_error() const { return sync_error_; }
    const QString& folder() const { return folder_; }

signals:
    // Records became durable: pending() has more.
    void appended();
    // A sync failed (the disk is full or failing); the reason.
    void sync_failed(QString reason);

private:
    struct Segment {
        std::uint64_t first_seq;
        std::uint64_t end_seq; // after its last record
        qint64 bytes;          // the file's size
        QString path;
        // A spoilt record was found at this seq (and counted with what follows it).
        std::optional<std::uint64_t> spoilt_from;
    };
    // Where an output stands and where its next record is read.
    struct Cursor {
        std::uint64_t seq = 1;     // of the next record
        std::uint64_t segment = 0; // its segment's first seq
        qint64 offset = 0;
    };
    struct Output {
        QString name;
        PositionFile file;
        std::uint64_t position = 0; // the last seq taken
        Cursor cursor;              // at position + 1
        // After the last record pending() gave (seq 0: none), for acknowledge().
        Cursor ahead{0, 0, 0};
        std::uint64_t dropped = 0;
        bool dirty = false; // a position written since the last sync
        // The segment it reads, open.
        std::uint64_t reading = 0;
        UniqueFd read_fd;
        std::unique_ptr<SegmentReader> reader;
    };

    PollStore(QObject* parent);
    Result<void> open_folder(PollStoreOptions& options);
    // Reads the newest segment to its end: the records lost where it was cut.
    Result<std::uint64_t> scan_newest();
    Result<void> place(Output& o);
    Output* find(const QString& name);
    const Output* find(const QString& name) const;
    // Reads from `c` up to `last` (at most `max` records, into `out` when given).
    Result<void> read(Output& o, Cursor& c, std::uint64_t last, std::size_t max,
                      std::vector<PollRecord>* out);
    Result<void> spoilt(Segment& s, std::uint64_t seq);
    Result<void> start_segment();
    Result<void> make_room(qint64 bytes);
    Result<void> drop_oldest();
    void remove_taken();
    // Deletes the oldest segment; cursors in it go to the next.
    void remove_oldest();
    SegmentReader& reader_for(Output& o, const Segment& s);
    Result<void> set_position(Output& o, std::uint64_t seq);
    std::uint64_t least_position() const;
    void schedule_commit();
    void commit();
    void on_synced(std::uint64_t token, const QString& error);
    std::vector<int> files_to_sync() const;
    bool needs_sync() const;

    QString folder_;
    qint64 cap_ = 0;
    qint64 segment_limit_ = 0;
    UniqueFd lock_fd_;
    UniqueFd dir_fd_;
    std::deque<Segment> segments_; // oldest first; the last is appended to
    UniqueFd write_fd_;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::uint64_t next_seq_ = 1;
    std::uint64_t durable_seq_ = 0;
    qint64 total_bytes_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t lost_ = 0;
    qint64 torn_bytes_ = 0;
    std::uint64_t bytes_written_ = 0;
    bool commit_posted_ = false;
    QTimer commit_timer_; // the commit window, when there is one
    bool dir_dirty_ = false;
    std::vector<UniqueFd> unsynced_; // segments written to since the last sync, closed since
    QByteArray scratch_;
    QString sync_error_;
    DiskSync sync_;
};

} // namespace dpm::agent
