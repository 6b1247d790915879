#pragma once
// Every frame the engines exchange, for the traffic monitor and dpm-cli's
// --trace: a bounded ring of the last frames (it never grows past its
// capacity) and running link statistics. Recording is a copy of a few bytes
// into the ring; lines are built only when something shows them.

#include "link/frame.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTime>

#include <deque>

namespace dpm::link {

enum class FrameKind {
    Request,  // sent
    Reply,    // a reply with a good CRC (an exception reply too)
    BadCrc,   // as many bytes as expected, CRC wrong
    Short,    // fewer bytes than expected when the time ran out
    Timeout,  // nothing came back
    LinkDown, // the port or the connection failed before or during the exchange
    Echo,     // our own request heard back (a two-wire adapter without echo suppression)
    Stray     // bytes that answer no request of ours: a late reply, another meter's, noise
};

struct TrafficEntry {
    qint64 at_ms = 0; // since the log started
    QTime time;       // of day, for the monitor's lines
    FrameKind kind = FrameKind::Request;
    Bytes bytes;             // as sent or received
    int attempt = 1;         // 1 for the first try, 2.. for retries
    long expected = 0;       // reply length the request asked for
    long request_length = 0; // bytes of the request a reply answers
    qint64 reply_ms = -1;    // request sent to this reply (replies only)
    qint32 baud = 0;         // line speed for the wire time; 0 over TCP
    QString reason;          // of a link failure, as the operator reads it
    // Something wrong on the line: a failed attempt or a stray frame (an
    // echo is what such adapters always do).
    bool is_error() const {
        return kind != FrameKind::Request && kind != FrameKind::Reply && kind != FrameKind::Echo;
    }
    bool is_exception() const {
        return kind == FrameKind::Reply && bytes.size() >= 2 && (bytes[1] & 0x80);
    }
};

struct LinkStatistics {
    int requests = 0;
    int good = 0; // replies with a good CRC that are no exception
    int timeouts = 0;
    int crc_faults = 0;
    int short_replies = 0;
    int exceptions = 0;
    int retries = 0;
    int link_failures = 0;
    int echoes = 0;
    int strays = 0; // frames or bytes dropped because they answer nothing asked
    qint64 reply_ms_total = 0;
    int replies_timed = 0;
    qint64 worst_reply_ms = 0;
    int failures() const {
        return timeouts + crc_faults + short_replies + exceptions + link_failures;
    }
    double mean_reply_ms() const {
        return replies_timed ? double(reply_ms_total) / replies_timed : 0;
    }
    void count(const TrafficEntry& e);
};

class TrafficLog : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kDefaultCapacity = 10000;
    explicit TrafficLog(std::size_t capacity = kDefaultCapacity, QObject* parent = nullptr);

    void record(TrafficEntry entry);
    qint64 now_ms() const { return clock_.elapsed(); }

    const std::deque<TrafficEntry>& entries() const { return ring_; }
    std::size_t capacity() const { return capacity_; }
    void clear(); // the ring; the statistics since start stay

    const LinkStatistics& since_start() const { return total_; }
    // Over the frames of the last minute still in the ring.
    LinkStatistics last_minute() const;
    // "发送 1234 · 失败 3 · 52 ms" for the main window's status line.
    QString summary() const;

signals:
    void recorded(const dpm::link::TrafficEntry& entry);

private:
    std::size_t capacity_;
    std::deque<TrafficEntry> ring_;
    LinkStatistics total_;
    QElapsedTimer clock_;
    qint64 day_ms_at_start_ = 0; // time of day in ms when clock_ read 0 (may be negative)
    bool day_synced_ = false;
    qint64 synced_at_ms_ = 0;
};

// One monitor line: time, direction, bytes in hex and what they mean,
// the reply time and its ratio to the frame's wire time.
QString traffic_line(const TrafficEntry& entry);
// What the bytes mean: address, function, start and count, values of a
// short read, exception code and name.
QString frame_meaning(const TrafficEntry& entry);
QString exception_name(int code);

} // namespace dpm::link
