#include "channel.h"

#include "meter_server.h"

#include <algorithm>
#include <ctime>

namespace dpm::meter {

namespace {
constexpr int kSilenceMs = 50;            // a partial request older than this is noise
constexpr qint64 kMaxPending = 64 * 1024; // a client that never reads loses replies, not memory
} // namespace

Channel::Channel(MeterServer& server, std::function<qint64(const char*, qint64)> write,
                 QObject* parent, std::function<int()> line_rate)
    : QObject(parent), server_(server), write_(std::move(write)), line_rate_(std::move(line_rate)) {
    pace_.setSingleShot(true);
    pace_.setTimerType(Qt::PreciseTimer);
    connect(&pace_, &QTimer::timeout, this, &Channel::pump);
    silence_.setSingleShot(true);
    silence_.setInterval(kSilenceMs);
    connect(&silence_, &QTimer::timeout, this, [this] { framer_.clear(); });
    retry_.setSingleShot(true);
    retry_.setInterval(2);
    connect(&retry_, &QTimer::timeout, this, &Channel::flush_pending);
}

void Channel::received(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    if (framer_.empty()) first_byte_ns_ = server_.now_ns();
    framer_.append(dpm::link::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size())));
    const int baud = server_.options().baud;
    const qint64 byte_ns = baud > 0 ? 10'000'000'000LL / baud : 0;
    while (auto request = framer_.take_frame()) {
        const qint64 now = server_.now_ns();
        const Answer answer = server_.answer(*request, line_rate_ ? line_rate_() : 0);
        if (answer.reply) {
            qint64 start =
                std::max(now, first_byte_ns_ + static_cast<qint64>(request->size()) * byte_ns);
            start += (server_.options().turnaround_ms + answer.delay_ms) * 1'000'000LL;
            schedule(*answer.reply, start);
        }
        first_byte_ns_ = now;
    }
    if (framer_.empty())
        silence_.stop();
    else
        silence_.start();
}

void Channel::schedule(const Bytes& reply, qint64 start_ns) {
    const int baud = server_.options().baud;
    const QByteArray bytes(reinterpret_cast<const char*>(reply.data()),
                           static_cast<qsizetype>(reply.size()));
    if (baud <= 0) {
        queue_.push_back({start_ns, bytes});
    } else {
        // The line carries one reply at a time; each byte leaves when its wire time is over.
        const qint64 byte_ns = 10'000'000'000LL / baud;
        qint64 t = std::max(start_ns, line_free_ns_);
        for (char c : bytes) {
            t += byte_ns;
            queue_.push_back({t, QByteArray(1, c)});
        }
        line_free_ns_ = t;
    }
    pump();
}

void Channel::pump() {
    constexpr qint64 kSleepBelowNs = 2'000'000; // timers are only as fine as a millisecond
    for (;;) {
        const qint64 now = server_.now_ns();
        QByteArray out;
        while (!queue_.empty() && queue_.front().at_ns <= now) {
            out += queue_.front().bytes;
            queue_.pop_front();
        }
        if (!out.isEmpty()) {
            if (pending_.size() + out.size() <= kMaxPending) pending_ += out;
            flush_pending();
        }
        if (queue_.empty()) return;
        const qint64 wait_ns = queue_.front().at_ns - server_.now_ns();
        if (wait_ns > kSleepBelowNs) {
            // Wake a little early and finish the wait precisely.
            pace_.start(static_cast<int>((wait_ns - kSleepBelowNs / 2) / 1'000'000));
            return;
        }
        if (wait_ns > 0) {
            // The last stretch below a timer's resolution: come back as soon as
            // the event loop has served everyone else (other clients, signals),
            // never sleeping inside it.
            pace_.start(0);
            return;
        }
    }
}

void Channel::flush_pending() {
    while (!pending_.isEmpty()) {
        const qint64 n = write_(pending_.constData(), pending_.size());
        if (n <= 0) { // the stream is full: try again shortly
            retry_.start();
            return;
        }
        pending_.remove(0, n);
    }
}

} // namespace dpm::meter
