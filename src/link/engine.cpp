#include "link/engine.h"

#include "link/port_directory.h"
#include "link/tcp_link.h"

#include <QPointer>

#include <QCoreApplication>

#include <cfenv>
#include <cmath>
#include <limits>

namespace dpm::link {

namespace {
// Marks the shared state busy for the lifetime of one transaction.
class InFlight {
public:
    explicit InFlight(LinkState& s) : s_(s) { s_.in_flight = true; }
    ~InFlight() { s_.in_flight = false; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    LinkState& s_;
};
} // namespace

Engine::Engine(SharedLink& link, EngineOptions options, QObject* parent)
    : QObject(parent), state_(link.state), tcp_(&link.tcp), router_(link.router),
      traffic_(link.traffic), options_(std::move(options)), port_(link.ports) {
    port_.set_read_buffer_size(options_.rx_buffer);
    timer_.setSingleShot(false);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Engine::on_timeout);
    connect(&port_, &SerialPort::comm_event, this, &Engine::on_comm_event);
    connect(&port_, &SerialPort::lost, this, &Engine::on_port_lost);
}

Engine::~Engine() {
    // A window closed in the middle of a wait must not leave the program busy;
    // the waiting frame sees that the engine is gone and returns at once.
    if (waiting_) {
        state_.in_flight = false;
        state_.tcp_len = 0;
    }
    router_.release(this);
}

void Engine::fail(LinkError e) {
    error_ = e;
}

void Engine::close_port() {
    port_.close();
}

ReadResult Engine::TX(long start, ResultKind kind, int count) {
    if (count < 1 || count > 255) {
        fail(LinkError::BadRequest);
        return {{}, error_};
    }
    const Outcome outcome = read(start, count, options_.read_attempts);
    if (outcome == Outcome::Gone) return {{}, LinkError::Aborted};
    if (outcome == Outcome::Failed) return {{}, error_};

    const ByteView rx(state_.rx_buf);
    ReadResult result;
    const int items = kind == ResultKind::Int16 ? count : count / 2;
    result.values.reserve(static_cast<std::size_t>(items));
    for (int k = 0; k < items; ++k) {
        std::optional<double> v;
        switch (kind) {
        case ResultKind::Int16:
            if (auto x = get_int(rx, k, kReplyHeader)) v = *x;
            break;
        case ResultKind::Int32:
            if (auto x = get_long(rx, k, kReplyHeader)) v = *x;
            break;
        case ResultKind::Single:
            if (auto x = get_single(rx, k, kReplyHeader)) v = *x;
            break;
        }
        if (!v) { // a reply with a valid CRC but too short for the request
            fail(LinkError::BadReply);
            return {{}, error_};
        }
        result.values.push_back(*v);
    }
    return result;
}

bool Engine::TX2(long start, long count) {
    if (start < 0) start += 65536;
    return read(start, count, options_.read_attempts) == Outcome::Done;
}

bool Engine::read_raw(long start, long count, int attempts) {
    return read(start, count, attempts) == Outcome::Done;
}

Engine::Outcome Engine::read(long start, long count, int attempts) {
    if (state_.in_flight) {
        fail(LinkError::Busy);
        return Outcome::Failed;
    }
    const auto request = read_request(static_cast<std::uint8_t>(state_.para[0]), start, count);
    if (!request) {
        fail(LinkError::BadRequest);
        if (options_.count_failure) options_.count_failure();
        return Outcome::Failed;
    }
    state_.tx_buf = *request;
    // Without a port number nothing is sent, on either link.
    if (state_.para[1] <= 0) {
        fail(LinkError::NoPort);
        if (options_.count_failure) options_.count_failure();
        return Outcome::Failed;
    }
    const Outcome outcome = exchange(state_.tx_buf, read_reply_length(count), attempts, false);
    if (outcome == Outcome::Failed && options_.count_failure) options_.count_failure();
    return outcome;
}

std::optional<Word4> encode_write(WriteKind kind, float value) {
    if (kind == WriteKind::Single) return put_single(value);
    const double rounded = std::nearbyint(static_cast<double>(value)); // ties to even
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return put_long(static_cast<std::int32_t>(rounded));
}

bool Engine::TX_set(WriteKind kind, int reg_hi, int reg_lo, float value) {
    return write_word(static_cast<long>(reg_hi) * 256 + reg_lo, encode_write(kind, value)) ==
           Outcome::Done;
}

bool Engine::lock_set(std::int32_t page) {
    // The page number travels as an integer: 0x80000000 has no exact single.
    return write_word(0, put_long(page)) == Outcome::Done;
}

Engine::Outcome Engine::write_word(long address, std::optional<Word4> word) {
    if (state_.in_flight) {
        fail(LinkError::Busy);
        return Outcome::Failed;
    }
    if (options_.allow_write) {
        const QPointer<Engine> self(this);
        const bool allowed = options_.allow_write(); // may ask the operator
        if (!self) return Outcome::Gone;
        if (!allowed) {
            fail(LinkError::Refused);
            return Outcome::Failed;
        }
    }
    std::optional<Bytes> request;
    if (word) {
        state_.put_buf = *word;
        request = write_request(static_cast<std::uint8_t>(state_.para[0]), address, *word);
    }
    if (!request) {
        fail(LinkError::BadRequest);
        if (options_.count_failure) options_.count_failure();
        return Outcome::Failed;
    }
    state_.tx_buf = *request;
    const Outcome outcome = exchange(state_.tx_buf, kWriteReplyLength, 1, true);
    if (outcome == Outcome::Failed && options_.count_failure) options_.count_failure();
    return outcome;
}

Engine::Outcome Engine::exchange(const Bytes& request, long reply_length, int attempts,
                                 bool is_write) {
    InFlight guard(state_);
    error_ = LinkError::None;
    aborted_ = false;
    path_ = state_.use_tcp ? Path::Tcp : Path::Serial;
    router_.route_to(this);

    // The port is set up from the link settings whichever link is chosen.
    close_port();
    port_.set_comm_port(state_.para[1]);
    const bool settings_ok =
        port_.set_settings(QStringLiteral("%1,n,8,1").arg(state_.para[2])) || path_ == Path::Tcp;
    if (!settings_ok) fail(LinkError::Port);

    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (options_.stop_timer_before_attempt) timer_.stop();
        state_.rx_buf.clear();
        const bool sent = settings_ok && send(request, reply_length);
        TrafficEntry note;
        note.attempt = attempt;
        note.expected = reply_length;
        note.request_length = static_cast<long>(request.size());
        note.baud = path_ == Path::Serial ? state_.para[2] : 0;
        if (sent) {
            note.bytes = request;
            traffic_.record(note);
        } else if (error_ == LinkError::Port || error_ == LinkError::NotConnected) {
            note.kind = FrameKind::LinkDown;
            traffic_.record(note);
        }
        if (!sent && !(is_write && options_.write_waits_after_setup_failure)) break;

        const qint64 sent_at = traffic_.now_ms();
        state_.rx_flag = kWaiting;
        timer_.start(options_.timeout_ms);
        if (!wait_for_reply()) return Outcome::Gone; // nothing of this engine is left to touch
        timer_.stop();
        if (sent && !aborted_) note_reply(note, sent_at);

        if (state_.rx_flag == kValidReply) {
            close_port();
            router_.release(this);
            error_ = LinkError::None;
            return Outcome::Done;
        }
        if (aborted_) {
            fail(LinkError::Aborted);
            break;
        }
        if (error_ == LinkError::None || error_ == LinkError::NoReply ||
            error_ == LinkError::BadReply)
            fail(state_.rx_flag == kNoReply ? LinkError::NoReply : LinkError::BadReply);
        if (!sent) break;
    }
    timer_.stop();
    close_port();
    router_.release(this);
    return Outcome::Failed;
}

void Engine::note_reply(TrafficEntry note, qint64 sent_at) {
    note.bytes = state_.rx_buf;
    note.reply_ms = traffic_.now_ms() - sent_at;
    if (state_.rx_flag == kValidReply)
        note.kind = FrameKind::Reply;
    else if (state_.rx_flag == kBadReply && note.bytes.size() == 5 && (note.bytes[1] & 0x80) &&
             crc_ok(note.bytes))
        note.kind = FrameKind::Reply; // an exception: shorter than the reply the engine waits for
    else if (state_.rx_flag == kBadReply)
        note.kind = static_cast<long>(note.bytes.size()) >= note.expected ? FrameKind::BadCrc
                                                                          : FrameKind::Short;
    else
        note.kind = error_ == LinkError::Port ? FrameKind::LinkDown : FrameKind::Timeout;
    if (note.kind == FrameKind::Timeout || note.kind == FrameKind::LinkDown) note.reply_ms = -1;
    traffic_.record(std::move(note));
}

bool Engine::send(const Bytes& request, long reply_length) {
    if (path_ == Path::Tcp) {
        if (!tcp_ || !tcp_->is_connected()) {
            if (tcp_) tcp_->resume();
            fail(LinkError::NotConnected);
            return false;
        }
        tcp_->discard_input(); // late bytes of an earlier attempt are not this reply
        // Writes wait for their 8 bytes too, so a reply split by the network is not cut.
        state_.tcp_len = static_cast<std::int32_t>(reply_length);
        ++requests_sent_;
        if (!tcp_->send(request)) {
            fail(LinkError::NotConnected);
            return false;
        }
        return true;
    }
    if (!port_.is_open() && !port_.open()) {
        fail(LinkError::Port);
        return false;
    }
    port_.set_rthreshold(static_cast<int>(reply_length));
    port_.discard_input();
    ++requests_sent_;
    if (!port_.write(request)) {
        fail(LinkError::Port);
        return false;
    }
    return true;
}

bool Engine::wait_for_reply() {
    // Events run during the wait, and one of them may destroy this engine
    // (its window closed): the guard is checked before any member is read.
    const QPointer<Engine> self(this);
    waiting_ = true;
    while (state_.rx_flag == kWaiting && !aborted_) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!self) return false;
    }
    waiting_ = false;
    return true;
}

void Engine::end_attempt(int flag) {
    timer_.stop();
    state_.rx_flag = flag;
}

void Engine::on_comm_event(int code) {
    if (!waiting_ || state_.rx_flag != kWaiting) return;
    if (code == SerialPort::kEvReceive) {
        state_.rx_buf = port_.read_all();
        end_attempt(crc_ok(state_.rx_buf) ? kValidReply : kBadReply);
    } else if (code == SerialPort::kEvRxParity) {
        end_attempt(kBadReply);
    }
}

void Engine::on_timeout() {
    timer_.stop();
    if (!waiting_ || state_.rx_flag != kWaiting) return;
    if (path_ == Path::Tcp) {
        if (tcp_ && tcp_->bytes_available() > 0) {
            state_.rx_buf = tcp_->take_all();
            state_.tcp_len = 0;
            state_.rx_flag = kBadReply;
        } else {
            state_.tcp_len = 0;
            state_.rx_flag = kNoReply;
        }
        return;
    }
    if (port_.in_buffer_count() > 0) {
        state_.rx_buf = port_.read_all();
        state_.rx_flag = kBadReply;
    } else {
        state_.rx_flag = kNoReply;
    }
}

void Engine::on_port_lost() {
    fail(LinkError::Port);
    if (waiting_ && state_.rx_flag == kWaiting) end_attempt(kNoReply);
}

void Engine::on_tcp_data(qint64 available) {
    // Bytes that arrive while nothing waits belong to no request.
    if (!waiting_) {
        tcp_->discard_input();
        return;
    }
    available = tcp_->bytes_available();
    if (available <= 0 || (state_.tcp_len > 0 && available < state_.tcp_len)) return;
    state_.rx_buf = tcp_->take_all();
    state_.tcp_len = 0;
    if (options_.tcp_reply_stops_timer) timer_.stop();
    if (state_.rx_flag == kWaiting)
        state_.rx_flag = crc_ok(state_.rx_buf) ? kValidReply : kBadReply;
}

void Engine::abort() {
    if (!waiting_) return;
    aborted_ = true;
    timer_.stop();
    close_port();
}

QString describe(LinkError error) {
    switch (error) {
    case LinkError::None:
        return {};
    case LinkError::Busy:
        return QStringLiteral("another transaction is in flight");
    case LinkError::NoPort:
        return QStringLiteral("no serial port selected");
    case LinkError::BadRequest:
        return QStringLiteral("request cannot be encoded");
    case LinkError::Port:
        return QStringLiteral("serial port cannot be used");
    case LinkError::NotConnected:
        return QStringLiteral("not connected");
    case LinkError::NoReply:
        return QStringLiteral("no reply");
    case LinkError::BadReply:
        return QStringLiteral("bad reply (CRC or length)");
    case LinkError::Aborted:
        return QStringLiteral("stopped");
    case LinkError::Refused:
        return QStringLiteral("write skipped");
    }
    return {};
}

} // namespace dpm::link
