#pragma once
// Sends our side of a line (replies, noise, an echo) at its times: one frame
// at a time, each byte when its wire time is over, woken by a PreciseTimer at
// the next byte that falls due instead of spinning. Bytes are grouped so that
// there is about one write per half millisecond: every pause inside a frame
// stays far below t1.5 (750 us at the least), and the last byte still leaves
// exactly when due, so the line's silence after it is counted from the truth.

#include "line_report.h"

#include "link/frame.h"
#include "platform/precise_timer.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <optional>

namespace dpm::meter {

struct OutFrame {
    Direction direction = Direction::Reply;
    dpm::link::Bytes bytes;
    qint64 due_ns = 0;  // its first byte may go on the wire (steady clock)
    qint64 byte_ns = 0; // 0: the whole frame in one write
    // Called once its last byte was written, with that time.
    std::function<void(qint64 end_ns)> then;
};

// Writes grouped this far apart at most (the last byte of a frame excepted).
constexpr qint64 kWriteGroupNs = 500'000;

// How many of a frame's `count` bytes, started at `start_ns`, have crossed
// the wire by `now_ns`: byte i is due at start + (i + 1) x byte time.
std::size_t bytes_due(qint64 start_ns, qint64 byte_ns, std::size_t count, qint64 now_ns);
// When to write again after `written` of them went out, the last write at
// `last_write_ns` (none yet: long ago): when the next byte is due but a write
// group after the last write, and never after the last byte is due.
qint64 next_write_ns(qint64 start_ns, qint64 byte_ns, std::size_t count, std::size_t written,
                     qint64 last_write_ns);

class PacedWriter : public QObject {
    Q_OBJECT
public:
    // `write` takes bytes and returns how many it took (or -1 when it is full).
    using Write = std::function<qint64(const char*, qint64)>;
    explicit PacedWriter(Write write, QObject* parent = nullptr);

    // Our frames wait until this time has passed (the master's bytes on the wire).
    void set_hold(std::function<qint64()> busy_until) { hold_ = std::move(busy_until); }
    void set_started(std::function<void(const OutFrame&, qint64 start, qint64 planned_end)> f) {
        started_ = std::move(f);
    }
    void set_finished(std::function<void(const OutFrame&, qint64 start, qint64 end)> f) {
        finished_ = std::move(f);
    }

    // Queues a frame in the order of its due time; one that falls due while
    // another is on the wire goes right after it.
    void send(OutFrame frame);
    bool idle() const { return !current_ && queue_.empty() && pending_.isEmpty(); }

private:
    void pump();
    bool flush(); // true when the stream took everything

    struct Current {
        OutFrame frame;
        qint64 start_ns = 0;
        std::size_t handed = 0;
        qint64 last_write_ns = std::numeric_limits<qint64>::min() / 2;
    };
    Write write_;
    std::function<qint64()> hold_;
    std::function<void(const OutFrame&, qint64, qint64)> started_;
    std::function<void(const OutFrame&, qint64, qint64)> finished_;
    std::deque<OutFrame> queue_;
    std::optional<Current> current_;
    qint64 free_at_ = 0;    // the end of the last frame we sent
    qint64 written_at_ = 0; // when the stream last began to take bytes
    QByteArray pending_;
    PreciseTimer timer_;
    QTimer retry_;
    bool pumping_ = false;
};

} // namespace dpm::meter
