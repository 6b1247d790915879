#include "link/engine.h"

#include "link/line_timing.h"
#include "link/traffic_log.h"

#include <qcoro/qcorotimer.h>

namespace dpm::link {

namespace {
SteadyTime now() {
    return std::chrono::steady_clock::now();
}
Bytes slice(const Bytes& b, std::size_t at, std::size_t length) {
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + length));
}
} // namespace

Engine::Engine(Line& line, EngineOptions options, QObject* parent)
    : QObject(parent), line_(line), options_(options),
      serial_(line.ports(), options.rx_buffer, this), tcp_(line.tcp(), this) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { wake(Wake::TimedOut); });
    connect(&silence_timer_, &PreciseTimer::timeout, this, [this] { wake(Wake::Quiet); });
    for (Transport* t : {static_cast<Transport*>(&serial_), static_cast<Transport*>(&tcp_)}) {
        connect(t, &Transport::arrived, this, &Engine::on_arrival);
        connect(t, &Transport::reply_bad, this, [this] {
            if (phase_ == Phase::Reply) wake(Wake::Parity);
        });
        connect(t, &Transport::lost, this, [this](const LinkFault& f) {
            if (phase_ == Phase::Idle) return;
            lost_ = f;
            wake(Wake::LinkLost);
        });
    }
}

Engine::~Engine() {
    // Never while an exchange waits (its job owns the engine and outlives
    // it); should it happen all the same, the line must not stay busy.
    Q_ASSERT(!wake_.awaited());
    if (transport_) transport_->close();
    close_held_port();
    line_.end(this);
}

// Listeners hear of the failure before the awaiting caller does. The fault is moved only after the
// signal has used it.
Failed<LinkFault> Engine::report(LinkFault f) {
    // A refused start or a stop by the operator is no failure of the link.
    if (f.error != LinkError::Busy && f.error != LinkError::Aborted) emit line_.exchange_failed(f);
    return {std::move(f)};
}

QCoro::Task<LinkResult<Values>> Engine::TX(long start, ResultKind kind, int count) {
    if (count < 1 || count > 255) co_return report({LinkError::BadRequest});
    const Reply r = co_await read(start, count);
    if (!r) co_return Failed{r.error()};

    // The reply is as long as the count asks: every item is there.
    const ByteView rx(*r);
    Values values;
    const int items = kind == ResultKind::Int16 ? count : count / 2;
    values.reserve(static_cast<std::size_t>(items));
    for (int k = 0; k < items; ++k) {
        switch (kind) {
        case ResultKind::Int16:
            values.push_back(*get_int(rx, k, kReplyHeader));
            break;
        case ResultKind::Int32:
            values.push_back(*get_long(rx, k, kReplyHeader));
            break;
        case ResultKind::Single:
            values.push_back(*get_single(rx, k, kReplyHeader));
            break;
        }
    }
    co_return values;
}

QCoro::Task<Reply> Engine::read(long start, long count, int attempts) {
    if (line_.busy()) co_return report({LinkError::Busy});
    const LinkSettings s = settings();
    const auto request = read_request(s.address.value(), start, count);
    if (!request) co_return report({LinkError::BadRequest});
    // Without a port number nothing is sent, on either link.
    if (s.com_port <= 0 && s.device.isEmpty())
        co_return report(
            {LinkError::NoPort, PortError::None, QStringLiteral("COM%1").arg(s.com_port)});
    const int tries = attempts > 0 ? attempts : options_.read_attempts;
    co_return co_await exchange(*request, read_reply_length(count), tries, false);
}

QCoro::Task<LinkResult<void>> Engine::TX_set(WriteKind kind, long reg, float value) {
    const Reply r = co_await write(reg, encode_write(kind, value));
    if (!r) co_return Failed{r.error()};
    co_return {};
}

QCoro::Task<LinkResult<void>> Engine::lock_set(std::int32_t page) {
    // The page number travels as an integer: 0x80000000 has no exact single.
    const Reply r = co_await write(0, put_long(page));
    if (!r) co_return Failed{r.error()};
    co_return {};
}

QCoro::Task<Reply> Engine::write(long reg, std::optional<Word4> word) {
    if (line_.busy()) co_return report({LinkError::Busy});
    std::optional<Bytes> request;
    if (word) request = write_request(settings().address.value(), reg, *word);
    if (!request) co_return report({LinkError::BadRequest});
    co_return co_await exchange(*request, kWriteReplyLength, 1, true);
}

QCoro::Task<Reply> Engine::exchange(Bytes request, long reply_length, int n, bool is_write) {
    if (aborted_) co_return Failed{LinkFault{LinkError::Aborted}};
    if (!line_.begin(this)) co_return report({LinkError::Busy});
    const LinkSettings s = settings();
    Transport& transport = s.use_tcp ? static_cast<Transport&>(tcp_) : serial_;
    transport_ = &transport;
    Reply r = co_await attempts(transport, s, request, reply_length, n, is_write);
    timer_.stop();
    silence_timer_.stop();
    phase_ = Phase::Idle;
    matcher_ = std::monostate{};
    // A port that just served well stays open for the job's next exchange;
    // after any failure it is opened afresh, so the next one says why.
    if (r && &transport == &serial_ && options_.keep_port_open && !aborted_)
        line_.hold(this, [this] {
            if (!transport_) serial_.close();
        });
    else
        transport.close();
    transport_ = nullptr;
    line_.end(this);
    if (!r) co_return report(r.error());
    co_return r;
}

QCoro::Task<bool> Engine::keep_silence(Transport& transport, const LinkSettings& settings) {
    silence_ = frame_silence(transport.baud(settings)) + std::chrono::milliseconds(settings.gap_ms);
    // A line that is never quiet (another master, a babbling device) gets
    // the request after a time-out's worth of waiting all the same.
    const SteadyTime give_up = now() + std::chrono::milliseconds(options_.timeout_ms);
    phase_ = Phase::Silence;
    for (;;) {
        if (transport.has_input()) {
            // On the line since its last frame: it answers nothing of ours.
            note_stray(transport.take_all(), transport.baud(settings));
            line_.note_frame_end(now());
        }
        const SteadyTime due = line_.last_frame_end() + silence_;
        if (now() >= due || now() >= give_up) break;
        if (aborted_) co_return false; // by a handler of the stray's note
        wake_.reset();
        silence_timer_.start_at(std::min(due, give_up));
        const Wake w = co_await wake_;
        silence_timer_.stop();
        if (w == Wake::Aborted) co_return false;
    }
    phase_ = Phase::Idle;
    co_return true;
}

QCoro::Task<Reply> Engine::attempts(Transport& transport, const LinkSettings& settings,
                                    const Bytes& request, long reply_length, int n, bool is_write) {
    TrafficLog& traffic = line_.traffic();
    const qint32 baud = transport.baud(settings);
    const LinkResult<void> opened = transport.open(settings);
    mbap_ = settings.use_tcp && settings.tcp_protocol == TcpProtocol::ModbusTcp;
    request_ = request;
    reply_length_ = static_cast<std::size_t>(reply_length);
    LinkFault last{LinkError::NoReply};
    for (int attempt = 1; attempt <= n; ++attempt) {
        if (aborted_) co_return Failed{LinkFault{LinkError::Aborted}};
        if (opened) {
            const bool quiet = co_await keep_silence(transport, settings);
            if (!quiet || aborted_) co_return Failed{LinkFault{LinkError::Aborted}};
        }
        received_.clear();
        // Over Modbus TCP each attempt has a transaction of its own, so the
        // late reply of an earlier one answers nothing.
        Bytes wire = request;
        if (mbap_) {
            const std::uint16_t transaction = line_.next_transaction();
            wire = mbap_request(transaction, request);
            matcher_ = MbapMatcher(transaction, request, static_cast<std::size_t>(reply_length));
        } else {
            matcher_ = ReplyMatcher(request, static_cast<std::size_t>(reply_length));
        }
        // Ready for the outcome before sending: an abort may come from a
        // handler of what the send and its note emit.
        wake_.reset();
        phase_ = Phase::Reply;
        const LinkResult<void> sent = opened ? transport.send(wire) : opened;
        TrafficEntry note;
        note.attempt = attempt;
        note.expected = reply_length;
        note.request_length = static_cast<long>(request.size());
        note.baud = baud;
        if (sent) {
            ++requests_sent_;
            // The request is a frame on the line until its last byte has left.
            line_.note_frame_end(now() + wire_time(static_cast<long long>(request.size()), baud));
            note.bytes = request;
            traffic.record(note);
        } else {
            last = sent.error();
            if (last.error == LinkError::Port || last.error == LinkError::NotConnected) {
                note.kind = FrameKind::LinkDown;
                note.reason = describe(last);
                traffic.record(note);
            }
            if (!(is_write && options_.write_waits_after_setup_failure)) break;
        }

        const qint64 sent_at = traffic.now_ms();
        timer_.start(options_.timeout_ms);
        const Wake w = co_await wake_;
        timer_.stop();
        phase_ = Phase::Idle;
        if (w == Wake::Aborted) co_return Failed{LinkFault{LinkError::Aborted}};
        // Whatever else is waiting was read by now or comes later as a stray.
        if (transport.has_input()) {
            const Bytes more = transport.take_all();
            received_.insert(received_.end(), more.begin(), more.end());
        }
        // The scan that found the answer stands (bytes after it change
        // nothing); without one, all that came is looked at once more.
        const ReplyScan scan = w == Wake::Answered ? answer_scan_ : this->scan(true);
        const auto failure = sent ? note_received(note, sent_at, w, scan) : std::nullopt;
        if (sent && !failure) co_return Reply(reply_of(scan));
        if (!sent) break;
        last = *failure;
    }
    co_return Failed{last};
}

std::optional<LinkFault> Engine::note_received(TrafficEntry note, qint64 sent_at, Wake wake,
                                               const ReplyScan& scan) {
    TrafficLog& traffic = line_.traffic();
    // Without an answer, a frame of the request's address and function that
    // came cut short or with a bad CRC is the meter's bad reply, from where
    // it starts; bytes before it that are no such frame answer nothing.
    std::optional<std::size_t> bad_from;
    if (scan.state == MatchState::Waiting)
        bad_from = scan.bad_crc && (!scan.partial || *scan.bad_crc < *scan.partial) ? scan.bad_crc
                                                                                    : scan.partial;
    const std::size_t stray_end = bad_from ? *bad_from : received_.size();
    for (const SkippedBytes& s : scan.skipped) {
        if (s.kind == Skipped::Stray) {
            if (s.at < stray_end)
                note_stray(slice(received_, s.at, std::min(s.length, stray_end - s.at)), note.baud);
            continue;
        }
        TrafficEntry echo = note;
        echo.kind = FrameKind::Echo;
        echo.bytes = slice(received_, s.at, s.length);
        traffic.record(std::move(echo));
    }
    note.reply_ms = traffic.now_ms() - sent_at;
    if (scan.state != MatchState::Waiting) {
        note.kind = FrameKind::Reply; // an exception too
        note.bytes = reply_of(scan);
        traffic.record(std::move(note));
        // Bytes that came after the reply belong to something else.
        if (const std::size_t end = scan.at + scan.length; end < received_.size())
            note_stray(slice(received_, end, received_.size() - end), 0);
        if (scan.state == MatchState::Exception) return LinkFault{LinkError::BadReply};
        return std::nullopt;
    }

    LinkFault failure{LinkError::BadReply};
    note.reply_ms = -1;
    if (wake == Wake::LinkLost) {
        note.kind = FrameKind::LinkDown;
        note.reason = describe(lost_);
        failure = lost_;
    } else if (bad_from) {
        note.kind = bad_from == scan.bad_crc ? FrameKind::BadCrc : FrameKind::Short;
        note.bytes = slice(received_, *bad_from, received_.size() - *bad_from);
        note.reply_ms = traffic.now_ms() - sent_at;
    } else if (wake == Wake::Parity) {
        note.kind = FrameKind::BadCrc;
    } else {
        note.kind = FrameKind::Timeout;
        failure = LinkFault{LinkError::NoReply};
    }
    // A gateway in the other mode answers in the other framing: say so.
    if (wake != Wake::LinkLost && request_.size() >= 2) {
        if (!mbap_ && transport_ == &tcp_ && looks_like_mbap(received_, request_))
            failure = LinkFault{LinkError::GatewayModbusTcp};
        else if (mbap_ && looks_like_rtu(received_, request_[0], request_[1]))
            failure = LinkFault{LinkError::GatewayRtuOverTcp};
    }
    traffic.record(std::move(note));
    return failure;
}

void Engine::note_stray(Bytes bytes, qint32 baud) {
    if (bytes.empty()) return;
    TrafficEntry stray;
    stray.kind = FrameKind::Stray;
    stray.bytes = std::move(bytes);
    stray.baud = baud;
    line_.traffic().record(std::move(stray));
}

void Engine::wake(Wake why) {
    if (!wake_.awaited()) return;
    timer_.stop();
    silence_timer_.stop();
    wake_.set(why);
}

void Engine::on_arrival() {
    // Whatever comes restarts the line's silence.
    line_.note_frame_end(now());
    switch (phase_) {
    case Phase::Idle: // a held port between exchanges: the next request takes them
        return;
    case Phase::Silence:
        silence_timer_.start_at(line_.last_frame_end() + silence_);
        return;
    case Phase::Reply:
        break;
    }
    if (!transport_ || std::holds_alternative<std::monostate>(matcher_)) return;
    const Bytes more = transport_->take_all();
    received_.insert(received_.end(), more.begin(), more.end());
    // A peer that floods the line cannot grow the buffer: a reply ends in
    // the newest bytes, all older ones were looked at as they came.
    const std::size_t keep = kMbapHeader + reply_length_ + request_.size();
    if (received_.size() > 2 * keep + 4096) {
        const std::size_t drop = received_.size() - keep;
        note_stray(slice(received_, 0, drop), 0);
        received_.erase(received_.begin(), received_.begin() + static_cast<long>(drop));
    }
    answer_scan_ = scan(false);
    if (answer_scan_.state != MatchState::Waiting) wake(Wake::Answered);
}

ReplyScan Engine::scan(bool final) const {
    if (const auto* rtu = std::get_if<ReplyMatcher>(&matcher_)) return rtu->scan(received_, final);
    if (const auto* tcp = std::get_if<MbapMatcher>(&matcher_)) return tcp->scan(received_, final);
    return {};
}

Bytes Engine::reply_of(const ReplyScan& scan) const {
    const Bytes frame = slice(received_, scan.at, scan.length);
    return mbap_ ? rtu_from_mbap(frame) : frame;
}

void Engine::close_held_port() {
    // The line forgets this engine in every case, but the port is closed only between exchanges;
    // during one, exchange() itself closes or keeps it at the end.
    line_.release(this);
    if (!transport_) serial_.close();
}

void Engine::abort() {
    aborted_ = true;
    close_held_port();
    if (!transport_) return;
    transport_->close();
    timer_.stop();
    silence_timer_.stop();
    // Kept when nothing waits yet: a handler of the send may stop the job.
    wake_.set(Wake::Aborted);
}

LinkSettings Engine::settings() const {
    // The own address goes into a copy; the line's settings, shared with other engines, stay as
    // they are.
    LinkSettings s = line_.settings();
    if (address_) s.address = *address_;
    return s;
}

LinkResult<void> Engine::port_chosen() const {
    const LinkSettings& s = line_.settings();
    if (s.use_tcp || s.com_port > 0 || !s.device.isEmpty()) return {};
    return fault(LinkError::NoPort, PortError::None, QStringLiteral("COM%1").arg(s.com_port));
}

LinkResult<void> Engine::try_port() {
    const LinkSettings& s = line_.settings();
    if (s.use_tcp) return {}; // the serial port plays no part
    // Another engine may still hold the port open from its last exchange, and this trial would
    // then find it in use.
    line_.take_port(this);
    const LinkResult<void> r = serial_.open(s);
    close_held_port();
    return r;
}

// The wait counts steps of 50 ms, not clock time: a timeout_ms of 120 allows three steps, about
// 150 ms. The stop flag is looked at before each step.
QCoro::Task<bool> Engine::reconnected(int timeout_ms) {
    if (!over_tcp()) co_return false;
    TcpLink& tcp = line_.tcp();
    // A link that never came up (a gateway not there at the start) is called afresh.
    if (!tcp.resume() && !tcp.is_connected()) tcp.connect_to_host();
    // In short steps, so that a stop is heard at once.
    for (int waited = 0; !tcp.is_connected() && !aborted_ && waited < timeout_ms; waited += 50)
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    // A stop during the last step counts even if the connection came up meanwhile.
    co_return tcp.is_connected() && !aborted_;
}

std::optional<double> Engine::wire_seconds(double bytes) const {
    const LinkSettings& s = line_.settings();
    if (s.use_tcp || (s.com_port <= 0 && s.device.isEmpty()) || s.baud <= 0) return std::nullopt;
    return bytes * kBitsPerByte / s.baud;
}

} // namespace dpm::link
