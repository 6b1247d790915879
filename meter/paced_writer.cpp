/*
 * Frames wait in a queue sorted by due time, and pump() carries the front one through: it fixes a
 * start, moves the bytes whose wire time has passed into pending_, and lets flush() hand these to
 * the stream. While bytes are still to fall due it arms the precise timer and returns; a full
 * stream arms the short retry timer, which resumes pump() once the backlog is gone. A frame is
 * finished when pending_ has emptied, and the time of that write holds back the next frame.
 */
#include "paced_writer.h"

#include "line_timing.h"

#include <algorithm>

namespace dpm::meter {

namespace {
constexpr qint64 kMaxPending = 64 * 1024; // a client that never reads loses replies, not memory
}

std::size_t bytes_due(qint64 start_ns, qint64 byte_ns, std::size_t count, qint64 now_ns) {
    if (byte_ns <= 0) return now_ns >= start_ns ? count : 0;
    // Without this, a start well ahead would give a negative quotient, which the cast turns into a
    // huge count, and the whole frame would go out early.
    if (now_ns < start_ns) return 0;
    return std::min(count, static_cast<std::size_t>((now_ns - start_ns) / byte_ns));
}

qint64 next_write_ns(qint64 start_ns, qint64 byte_ns, std::size_t count, std::size_t written,
                     qint64 last_write_ns) {
    // With start 0, 100 us a byte and 8 bytes, the writes fall at 100 us (1 byte), 600 us (5 more,
    // a group later) and 800 us (the last 2, since 1100 us would be past the end).
    const qint64 last = start_ns + static_cast<qint64>(count) * byte_ns;
    const qint64 next = start_ns + static_cast<qint64>(written + 1) * byte_ns;
    return std::min(last, std::max(next, last_write_ns + kWriteGroupNs));
}

PacedWriter::PacedWriter(Write write, QObject* parent) : QObject(parent), write_(std::move(write)) {
    connect(&timer_, &PreciseTimer::timeout, this, &PacedWriter::pump);
    retry_.setSingleShot(true);
    retry_.setInterval(2);
    connect(&retry_, &QTimer::timeout, this, [this] {
        if (flush()) pump();
    });
}

void PacedWriter::send(OutFrame frame) {
    if (frame.bytes.empty()) return;
    // upper_bound puts a frame behind those with the same due time, so equal ones leave in the
    // order they were sent.
    const auto at =
        std::upper_bound(queue_.begin(), queue_.end(), frame.due_ns,
                         [](qint64 due, const OutFrame& queued) { return due < queued.due_ns; });
    queue_.insert(at, std::move(frame));
    pump(); // inside a pump already, its loop takes the frame in turn
}

void PacedWriter::pump() {
    if (pumping_) return;
    pumping_ = true;
    for (;;) {
        const qint64 now = steady_ns();
        if (!current_) {
            if (queue_.empty() || !pending_.isEmpty()) break;
            qint64 start = std::max(queue_.front().due_ns, free_at_);
            if (hold_) start = std::max(start, hold_());
            // Hold and queue are looked at again on waking, so a later hold or an earlier frame
            // queued meanwhile still counts.
            if (start > now) {
                timer_.start_at(steady_at(start));
                break;
            }
            current_ = Current{std::move(queue_.front()), start, 0};
            queue_.pop_front();
            const OutFrame& f = current_->frame;
            if (started_)
                started_(f, start, start + static_cast<qint64>(f.bytes.size()) * f.byte_ns);
        }
        Current& c = *current_;
        const std::size_t size = c.frame.bytes.size();
        const std::size_t due = bytes_due(c.start_ns, c.frame.byte_ns, size, now);
        if (due > c.handed) {
            if (pending_.size() + static_cast<qsizetype>(due - c.handed) <= kMaxPending)
                pending_.append(reinterpret_cast<const char*>(c.frame.bytes.data() + c.handed),
                                static_cast<qsizetype>(due - c.handed));
            // Advances even when the chunk was dropped for lack of room, so the frame still runs
            // to its end.
            c.handed = due;
            c.last_write_ns = now;
            flush();
        }
        if (c.handed < size) {
            timer_.start_at(steady_at(
                next_write_ns(c.start_ns, c.frame.byte_ns, size, c.handed, c.last_write_ns)));
            break;
        }
        if (!pending_.isEmpty()) break; // the retry finishes the frame
        Current done = std::move(c);
        // Cleared before the callbacks run: a send() from one of them only queues, and this loop
        // then picks the frame up.
        current_.reset();
        free_at_ = written_at_;
        if (finished_) finished_(done.frame, done.start_ns, written_at_);
        if (done.frame.then) done.frame.then(written_at_);
    }
    pumping_ = false;
}

bool PacedWriter::flush() {
    while (!pending_.isEmpty()) {
        // The bytes are the master's from the moment the write begins: a
        // stamp taken after it returns would make a master that kept its
        // silence from the bytes' arrival look too soon.
        const qint64 at = steady_ns();
        const qint64 n = write_(pending_.constData(), pending_.size());
        if (n <= 0) { // the stream is full: try again shortly
            retry_.start();
            return false;
        }
        written_at_ = at;
        pending_.remove(0, static_cast<qsizetype>(n));
    }
    return true;
}

} // namespace dpm::meter
