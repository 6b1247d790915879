/*
 * Turns each read or write into a request frame and hands it to exchange(), which takes the line,
 * picks the transport and runs attempts(). An attempt sends, starts the timer and suspends on
 * attempt_; the transport's signals, the time-out or abort() set its flag and wake the coroutine.
 * Received bytes pass from the handlers to the coroutine in reply_, and the awaited() checks let
 * events outside a wait go by.
 */
#include "link/engine.h"

#include "link/port_directory.h"
#include "link/traffic_log.h"

#include <QCoreApplication>

#include <qcoro/qcorotimer.h>

#include <cmath>
#include <limits>

namespace dpm::link {

Engine::Engine(Line& line, EngineOptions options, QObject* parent)
    : QObject(parent), line_(line), options_(options),
      serial_(line.ports(), options.rx_buffer, this), tcp_(line.tcp(), this) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Engine::on_timeout);
    for (Transport* t : {static_cast<Transport*>(&serial_), static_cast<Transport*>(&tcp_)}) {
        connect(t, &Transport::reply_ready, this, &Engine::on_reply_ready);
        connect(t, &Transport::reply_bad, this, [this] {
            if (attempt_.awaited()) end_attempt(kBadReply);
        });
        connect(t, &Transport::lost, this, [this](const LinkFault& f) {
            if (!attempt_.awaited()) return;
            // The fault is stored before the flag is set, so attempts() finds it when it wakes.
            lost_ = f;
            link_lost_ = true;
            end_attempt(kNoReply);
        });
    }
}

Engine::~Engine() {
    // Never while an exchange waits (its job owns the engine and outlives
    // it); should it happen all the same, the line must not stay busy.
    Q_ASSERT(!attempt_.awaited());
    if (transport_) transport_->close();
    close_held_port();
    line_.end(this);
}

std::optional<Word4> encode_write(WriteKind kind, float value) {
    if (kind == WriteKind::Single) return put_single(value);
    // 2.5 becomes 2 and 3.5 becomes 4. The range test below is made in double, which holds both
    // 32-bit limits exactly, so 2147483648 is refused rather than overflowing the cast.
    const double rounded = std::nearbyint(static_cast<double>(value)); // ties to even
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return put_long(static_cast<std::int32_t>(rounded));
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
    const Reply r = co_await read(start, count, options_.read_attempts);
    if (!r) co_return Failed{r.error()};

    const ByteView rx(*r);
    Values values;
    // A 32-bit value takes two registers, so a count of 7 gives 3 values and the last register is
    // ignored; a count of 1 gives an empty list, not a failure.
    const int items = kind == ResultKind::Int16 ? count : count / 2;
    values.reserve(static_cast<std::size_t>(items));
    for (int k = 0; k < items; ++k) {
        std::optional<double> v;
        switch (kind) {
        case ResultKind::Int16:
            if (auto x = get_int(rx, k, kReplyHeader)) v = *x;
            break;
        case ResultKind::Int32:
            // A double holds every 32-bit integer exactly, so no digit is lost.
            if (auto x = get_long(rx, k, kReplyHeader)) v = *x;
            break;
        case ResultKind::Single:
            if (auto x = get_single(rx, k, kReplyHeader)) v = *x;
            break;
        }
        // A reply with a valid CRC but too short for the request.
        if (!v) co_return report({LinkError::BadReply});
        values.push_back(*v);
    }
    co_return values;
}

QCoro::Task<Reply> Engine::TX2(long start, long count) {
    // A register number may come in its signed 16-bit form: -1 becomes 65535 and -32768 becomes
    // 32768. Anything below -65536 stays negative and ends as BadRequest.
    if (start < 0) start += 65536;
    co_return co_await read(start, count, options_.read_attempts);
}

QCoro::Task<Reply> Engine::read_raw(long start, long count, int attempts) {
    co_return co_await read(start, count, attempts);
}

QCoro::Task<Reply> Engine::read(long start, long count, int attempts) {
    // Only a test, made first so that a busy line answers Busy whatever the arguments are;
    // exchange() is what takes the line.
    if (line_.busy()) co_return report({LinkError::Busy});
    const LinkSettings s = settings();
    const auto request = read_request(s.address.value(), start, count);
    if (!request) co_return report({LinkError::BadRequest});
    // Without a port number nothing is sent, on either link.
    if (s.com_port <= 0)
        co_return report(
            {LinkError::NoPort, PortError::None, QStringLiteral("COM%1").arg(s.com_port)});
    co_return co_await exchange(*request, read_reply_length(count), attempts, false);
}

// A value without an encoding reaches write_word() as an empty word and comes back as BadRequest,
// with nothing sent.
QCoro::Task<LinkResult<void>> Engine::TX_set(WriteKind kind, int reg_hi, int reg_lo, float value) {
    const Reply r =
        co_await write_word(static_cast<long>(reg_hi) * 256 + reg_lo, encode_write(kind, value));
    if (!r) co_return Failed{r.error()};
    co_return {};
}

QCoro::Task<LinkResult<void>> Engine::lock_set(std::int32_t page) {
    // The page number travels as an integer: 0x80000000 has no exact single.
    const Reply r = co_await write_word(0, put_long(page));
    if (!r) co_return Failed{r.error()};
    co_return {};
}

QCoro::Task<Reply> Engine::write_word(long address, std::optional<Word4> word) {
    if (line_.busy()) co_return report({LinkError::Busy});
    std::optional<Bytes> request;
    if (word) request = write_request(settings().address.value(), address, *word);
    if (!request) co_return report({LinkError::BadRequest});
    // One attempt only: without a reply it is unknown whether the meter took the value, so
    // repeating the write is left to the caller.
    co_return co_await exchange(*request, kWriteReplyLength, 1, true);
}

QCoro::Task<Reply> Engine::exchange(Bytes request, long reply_length, int n, bool is_write) {
    // Tested before begin(), so a stopped engine neither takes the line nor makes another engine
    // close its port.
    if (aborted_) co_return Failed{LinkFault{LinkError::Aborted}};
    // From here on every path must reach end(), or each later exchange on this line would fail as
    // Busy.
    if (!line_.begin(this)) co_return report({LinkError::Busy});
    // A copy, so new settings on the line do not change an exchange that is already waiting.
    const LinkSettings s = settings();
    Transport& transport = s.use_tcp ? static_cast<Transport&>(tcp_) : serial_;
    // Marks this engine as busy and tells the handlers and abort() which transport to act on.
    transport_ = &transport;
    // attempts() takes the transport, settings and request by reference; they live in this
    // coroutine's frame, which stays until the await is over.
    Reply r = co_await attempts(transport, s, request, reply_length, n, is_write);
    timer_.stop();
    // A port that just served well stays open for the job's next exchange;
    // after any failure it is opened afresh, so the next one says why.
    if (r && &transport == &serial_ && options_.keep_port_open && !aborted_)
        line_.hold(this);
    else
        transport.close();
    // Both are cleared before report(), so a listener that starts an exchange from the failure
    // signal does not find the line still taken.
    transport_ = nullptr;
    line_.end(this);
    if (!r) co_return report(r.error());
    co_return r;
}

QCoro::Task<Reply> Engine::attempts(Transport& transport, const LinkSettings& settings,
                                    const Bytes& request, long reply_length, int n, bool is_write) {
    TrafficLog& traffic = line_.traffic();
    // Opened once for all attempts. A failure to open is not returned here but takes the place of
    // the send result in the loop, so it is logged like a failed send.
    const LinkResult<void> opened = transport.open(settings);
    // The answer when n is below 1 and the loop never runs.
    LinkFault last{LinkError::NoReply};
    for (int attempt = 1; attempt <= n; ++attempt) {
        if (aborted_) co_return Failed{LinkFault{LinkError::Aborted}};
        // Bytes of an earlier attempt must not be logged or returned as this one's.
        reply_.clear();
        // Ready for the outcome before sending: an abort may come from a
        // handler of what the send and its note emit.
        attempt_.reset();
        link_lost_ = false;
        const LinkResult<void> sent = opened ? transport.send(request, reply_length) : opened;
        TrafficEntry note;
        note.attempt = attempt;
        note.expected = reply_length;
        note.request_length = static_cast<long>(request.size());
        note.baud = transport.baud(settings);
        if (sent) {
            ++requests_sent_;
            note.bytes = request;
            traffic.record(note);
        } else {
            last = sent.error();
            if (last.error == LinkError::Port || last.error == LinkError::NotConnected) {
                note.kind = FrameKind::LinkDown;
                note.reason = describe(last);
                traffic.record(note);
            }
            // With the waiting option a failed write goes on to the timer although nothing was
            // sent; after the wait the loop ends and `last` still holds the setup failure.
            if (!(is_write && options_.write_waits_after_setup_failure)) break;
        }

        const qint64 sent_at = traffic.now_ms();
        timer_.start(options_.timeout_ms);
        // The event loop runs while this waits. With the default options a silent meter costs
        // three waits of 1000 ms, about 3 seconds, before the read fails.
        const int flag = co_await attempt_;
        timer_.stop();
        if (flag == kAborted) co_return Failed{LinkFault{LinkError::Aborted}};
        if (sent) note_reply(note, sent_at, flag, reply_);
        if (flag == kValidReply) co_return Reply(reply_);
        if (!sent) break;
        // A lost link and a time-out both end with kNoReply; link_lost_ tells them apart and keeps
        // the transport's own reason.
        if (link_lost_)
            last = lost_;
        else
            last = {flag == kNoReply ? LinkError::NoReply : LinkError::BadReply};
    }
    co_return Failed{last};
}

// The note arrives as a copy of the request's, so attempt number, baud rate and expected length
// carry over to the reply's entry.
void Engine::note_reply(TrafficEntry note, qint64 sent_at, int flag, const Bytes& reply) {
    TrafficLog& traffic = line_.traffic();
    note.bytes = reply;
    note.reply_ms = traffic.now_ms() - sent_at;
    // The kind only affects the log: a five-byte exception, such as one with function code 0x83,
    // is noted as a reply, yet the attempt still counts as BadReply and a read tries again.
    if (flag == kValidReply)
        note.kind = FrameKind::Reply;
    else if (flag == kBadReply && note.bytes.size() == 5 && (note.bytes[1] & 0x80) &&
             crc_ok(note.bytes))
        note.kind = FrameKind::Reply; // an exception: shorter than the reply the engine waits for
    else if (flag == kBadReply)
        note.kind = static_cast<long>(note.bytes.size()) >= note.expected ? FrameKind::BadCrc
                                                                          : FrameKind::Short;
    else
        note.kind = link_lost_ ? FrameKind::LinkDown : FrameKind::Timeout;
    if (note.kind == FrameKind::LinkDown) note.reason = describe(lost_);
    // The elapsed time would only measure the wait, so -1 stands for no reply time.
    if (note.kind == FrameKind::Timeout || note.kind == FrameKind::LinkDown) note.reply_ms = -1;
    traffic.record(std::move(note));
}

void Engine::end_attempt(int flag) {
    // Stopped first, so the time-out cannot end an attempt that already has its outcome.
    timer_.stop();
    attempt_.set(flag);
}

void Engine::on_reply_ready() {
    if (!attempt_.awaited() || !transport_) return;
    // Taken before the flag is set, because attempts() reads reply_ as soon as it goes on.
    reply_ = transport_->take_all();
    end_attempt(crc_ok(reply_) ? kValidReply : kBadReply);
}

void Engine::on_timeout() {
    if (!attempt_.awaited()) return;
    // Bytes that came but too few make a bad reply; they answer no later attempt.
    if (transport_ && transport_->has_input()) {
        reply_ = transport_->take_all();
        end_attempt(kBadReply);
    } else {
        end_attempt(kNoReply);
    }
}

void Engine::close_held_port() {
    // The line forgets this engine in every case, but the port is closed only between exchanges;
    // during one, exchange() itself closes or keeps it at the end.
    line_.release(this);
    if (!transport_) serial_.close();
}

void Engine::abort() {
    // Set before anything is closed: attempts() checks it before each send, and exchange() then
    // closes the port instead of holding it.
    aborted_ = true;
    close_held_port();
    if (!transport_) return;
    timer_.stop();
    transport_->close();
    attempt_.set(kAborted);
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
    if (s.use_tcp || s.com_port > 0) return {};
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
    if (s.use_tcp || s.com_port <= 0 || s.baud <= 0) return std::nullopt;
    // 25 bytes at 9600 baud are 250 bits, about 0.026 seconds. The test above keeps a baud rate of
    // 0 out of the division.
    return bytes * 10 / s.baud;
}

QString describe(LinkError error) {
    switch (error) {
    case LinkError::Busy:
        return QCoreApplication::translate("dpm::link", "另一次通讯正在进行");
    case LinkError::NoPort:
        return QCoreApplication::translate("dpm::link", "未选择串口");
    case LinkError::BadRequest:
        return QCoreApplication::translate("dpm::link", "请求无法编码");
    case LinkError::Port:
        return QCoreApplication::translate("dpm::link", "串口无法使用");
    case LinkError::NotConnected:
        return QCoreApplication::translate("dpm::link", "网络未连接");
    case LinkError::NoReply:
        return QCoreApplication::translate("dpm::link", "仪表无回复");
    case LinkError::BadReply:
        return QCoreApplication::translate("dpm::link", "回复错误（校验或长度）");
    case LinkError::Aborted:
        return QCoreApplication::translate("dpm::link", "已停止");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

QString describe(const LinkFault& f) {
    // Only a Port fault is worded with its port reason and place; for other kinds `where` is left
    // out, even when it is filled.
    if (f.error != LinkError::Port) return describe(f.error);
    return describe(f.port) + QCoreApplication::translate("dpm::link", "：") + f.where;
}

QString reason_line(const LinkFault& f) {
    if (f.error != LinkError::Port && f.error != LinkError::NotConnected) return {};
    // The line break comes first, so a caller can append the result to a message without testing
    // whether it is empty.
    return QLatin1Char('\n') + describe(f);
}

} // namespace dpm::link
