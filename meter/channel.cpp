#include "channel.h"

#include "meter_server.h"

#include <algorithm>

namespace dpm::meter {

namespace {
constexpr int kJunkMs = 50; // by content: a partial request older than this is noise

dpm::link::ByteView view(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}
} // namespace

Channel::Channel(MeterServer& server, Framing framing, PacedWriter::Write write, QString name,
                 QObject* parent, std::function<int()> client_rate)
    : QObject(parent), server_(server), framing_(framing), name_(std::move(name)),
      client_rate_(std::move(client_rate)), writer_(write), echo_writer_(write),
      noise_rng_(server.options().noise_seed) {
    connect(&frame_end_, &PreciseTimer::timeout, this, [this] {
        if (auto ended = framer_.take_ended(steady_ns()))
            frame_ended(std::move(*ended));
        else if (const auto due = framer_.end_due())
            frame_end_.start_at(steady_at(*due));
    });
    junk_.setSingleShot(true);
    junk_.setInterval(kJunkMs);
    connect(&junk_, &QTimer::timeout, this, [this] {
        content_.clear();
        mbap_.clear();
    });

    if (framing_ == Framing::BySilence) // our frames never talk over the master's bytes
        writer_.set_hold([this] { return framer_.master_busy_until(); });
    writer_.set_started([this](const OutFrame& f, qint64 start, qint64 planned_end) {
        ours_started(f, start, planned_end);
    });
    writer_.set_finished(
        [this](const OutFrame& f, qint64 start, qint64 end) { ours_finished(f, start, end); });
    echo_writer_.set_finished([this](const OutFrame&, qint64, qint64 end) {
        echo_end_ns_ = end;
        framer_.echoed(end);
    });

    if (const int n = server_.options().noise.bytes_before(1);
        n > 0 && framing_ != Framing::ByMbapHeader)
        noise(n, steady_ns());
}

LineTiming Channel::timing() const {
    const int baud = server_.options().baud;
    if (baud > 0) return LineTiming::at(baud);
    const int client = client_rate_ ? client_rate_() : 0;
    return LineTiming::at(client > 0 ? client : 9600);
}

qint64 Channel::pace_ns() const {
    const int baud = server_.options().baud;
    return baud > 0 ? LineTiming::at(baud).byte_ns : 0;
}

void Channel::received(const QByteArray& bytes, qint64 arrival_ns) {
    if (bytes.isEmpty()) return;
    switch (framing_) {
    case Framing::BySilence:
        by_silence(bytes, arrival_ns);
        return;
    case Framing::ByContent:
        by_content(bytes, arrival_ns);
        return;
    case Framing::ByMbapHeader:
        by_mbap(bytes, arrival_ns);
        return;
    }
}

void Channel::by_silence(const QByteArray& bytes, qint64 arrival_ns) {
    auto heard = framer_.heard(view(bytes), arrival_ns, timing());
    if (heard.before) frame_ended(std::move(*heard.before));
    if (server_.options().echo) {
        // A two-wire adapter hears the master's own bytes as they cross the wire.
        OutFrame echo;
        echo.direction = Direction::Echo;
        echo.bytes.assign(bytes.begin(), bytes.end());
        echo.due_ns = heard.start_ns;
        echo.byte_ns = pace_ns();
        echo_writer_.send(std::move(echo));
    }
    if (const auto due = framer_.end_due()) frame_end_.start_at(steady_at(*due));
}

void Channel::frame_ended(SilenceFramer::Ended ended) {
    request(std::move(ended.frame), ended.fault);
}

void Channel::by_content(const QByteArray& bytes, qint64 arrival_ns) {
    if (content_.empty()) first_byte_ns_ = arrival_ns;
    if (server_.options().echo) {
        OutFrame echo;
        echo.direction = Direction::Echo;
        echo.bytes.assign(bytes.begin(), bytes.end());
        echo.due_ns = arrival_ns;
        echo.byte_ns = pace_ns();
        echo_writer_.send(std::move(echo));
    }
    content_.append(view(bytes));
    while (auto found = content_.take_frame()) {
        const qint64 now = steady_ns();
        // With a line rate the request took its wire time before the meter had it.
        LineFrame frame = content_request(
            std::max(now, first_byte_ns_ + static_cast<qint64>(found->size()) * pace_ns()));
        frame.bytes = std::move(*found);
        request(std::move(frame), std::nullopt);
        first_byte_ns_ = now;
    }
    if (content_.empty())
        junk_.stop();
    else
        junk_.start();
}

LineFrame Channel::content_request(qint64 end_ns) {
    LineFrame frame;
    frame.direction = Direction::Request;
    frame.start_ns = first_byte_ns_;
    frame.end_ns = end_ns;
    if (content_last_end_) frame.gap_ns = frame.start_ns - *content_last_end_;
    content_last_end_ = frame.end_ns;
    return frame;
}

void Channel::by_mbap(const QByteArray& bytes, qint64 arrival_ns) {
    if (mbap_.empty()) first_byte_ns_ = arrival_ns;
    mbap_.append(view(bytes));
    while (auto found = mbap_.take_frame()) {
        const qint64 now = steady_ns();
        LineFrame frame = content_request(now);
        frame.bytes = found->bytes;
        if (found->readable) {
            gateway_request(std::move(frame), *found);
        } else {
            frame.verdict = Verdict::NotModbusTcp;
            report(frame);
        }
        first_byte_ns_ = now;
    }
    if (mbap_.empty())
        junk_.stop();
    else
        junk_.start();
}

void Channel::gateway_request(LineFrame frame, const MbapFrame& request) {
    ++line_requests_;
    const ServerOptions& o = server_.options();
    const qint64 pace = pace_ns();
    const Bytes& rtu = request.rtu;
    // The request has crossed the gateway's serial line; its wait for the meter starts.
    const qint64 on_line = frame.end_ns + static_cast<qint64>(rtu.size()) * pace;
    const qint64 deadline = on_line + o.gateway_timeout_ms * 1'000'000LL;
    // A meter reads only a frame as long as its function says; the gateway
    // passes on whatever PDU it was given.
    const auto length = request_length(rtu);
    const Answer answer = length && *length == rtu.size() ? server_.answer(rtu) : Answer{};
    const bool late = answer.fault == FaultKind::Late;
    if (!answer.reply)
        frame.verdict = answer.fault == FaultKind::Silent ? Verdict::Silent : Verdict::NotOurs;
    else
        frame.verdict = late ? Verdict::Late : Verdict::Answered;
    report(frame);
    if (rtu.front() == 0) return; // a broadcast: nobody answers it, the gateway neither

    OutFrame reply;
    reply.direction = Direction::Reply;
    reply.byte_ns = 0; // the gateway has the whole reply before it sends any of it
    if (answer.reply) {
        qint64 due = on_line + o.turnaround_ms * 1'000'000LL;
        if (late) due = std::max(due, frame.end_ns + o.master_timeout_ms * 1'000'000LL);
        due += answer.delay_ms * 1'000'000LL + static_cast<qint64>(answer.reply->size()) * pace;
        if (due <= deadline && answers(rtu, *answer.reply)) {
            reply.direction = late ? Direction::LateReply : Direction::Reply;
            reply.bytes = mbap_reply(request.transaction, *answer.reply);
            reply.due_ns = due;
            writer_.send(std::move(reply));
            return;
        }
    }
    // Nothing it could take came in time: the gateway says so once its wait
    // is over, rather than staying silent, as gateways do that report their
    // targets; its master can tell a meter that is missing or mute from a
    // gateway that answers nothing at all. A master that gave up sooner gets
    // it as a stray of an old transaction.
    reply.bytes = target_failed(request);
    reply.due_ns = deadline;
    writer_.send(std::move(reply));
}

void Channel::request(LineFrame frame, std::optional<Verdict> fault) {
    ++line_requests_;
    std::optional<OutFrame> reply;
    if (fault) {
        frame.verdict = *fault;
    } else {
        Served served = serve(frame);
        frame.verdict = served.verdict;
        reply = std::move(served.reply);
    }
    report(frame);
    if (server_.options().echo) {
        LineFrame echo = frame;
        echo.direction = Direction::Echo;
        echo.end_ns = std::max(echo_end_ns_, frame.start_ns);
        echo.verdict = Verdict::Sent;
        report(echo);
    }
    // Noise before the next request: after this one's reply, or after this
    // request when no reply follows it in time. It starts two bytes' time
    // after that frame, inside its silence: a master that watches the line
    // hears it before it may send and keeps a silence after it; one that
    // counts only from the reply sends into it and is not answered.
    const qint64 soon = 2 * timing().byte_ns;
    if (const int n = server_.options().noise.bytes_before(line_requests_ + 1); n > 0) {
        if (reply && reply->direction == Direction::Reply)
            reply->then = [this, n, soon](qint64 end) { noise(n, end + soon); };
        else
            noise(n, std::max(frame.end_ns, echo_end_ns_) + soon);
    }
    if (reply) writer_.send(std::move(*reply));
}

Channel::Served Channel::serve(const LineFrame& frame) {
    const Answer answer = server_.answer(frame.bytes, client_rate_ ? client_rate_() : 0);
    if (!answer.reply)
        return {answer.fault == FaultKind::Silent ? Verdict::Silent : Verdict::NotOurs, {}};
    const ServerOptions& o = server_.options();
    // A meter sees the request only once t3.5 of silence ended it, then thinks.
    const qint64 seen_ns = framing_ == Framing::BySilence
                               ? std::max(frame.end_ns, echo_end_ns_) + timing().t35_ns
                               : frame.end_ns;
    const bool late = answer.fault == FaultKind::Late;
    qint64 due = seen_ns + o.turnaround_ms * 1'000'000LL;
    if (late) due = std::max(due, frame.end_ns + o.master_timeout_ms * 1'000'000LL);
    due += answer.delay_ms * 1'000'000LL;
    OutFrame reply;
    reply.direction = late ? Direction::LateReply : Direction::Reply;
    reply.bytes = *answer.reply;
    reply.due_ns = due;
    reply.byte_ns = pace_ns();
    return {late ? Verdict::Late : Verdict::Answered, std::move(reply)};
}

void Channel::noise(int bytes, qint64 due_ns) {
    OutFrame burst;
    burst.direction = Direction::Noise;
    burst.bytes.resize(static_cast<std::size_t>(bytes));
    for (auto& b : burst.bytes)
        b = static_cast<std::uint8_t>(noise_rng_());
    burst.due_ns = due_ns;
    burst.byte_ns = pace_ns();
    writer_.send(std::move(burst));
}

void Channel::ours_started(const OutFrame&, qint64 start, qint64 planned_end) {
    if (framing_ == Framing::BySilence) {
        const auto before = framer_.last_end();
        ours_gap_ns_ = before ? std::optional<qint64>(start - *before) : std::nullopt;
        if (auto ended = framer_.ours_started(start, planned_end)) frame_ended(std::move(*ended));
    } else {
        ours_gap_ns_ =
            content_last_end_ ? std::optional<qint64>(start - *content_last_end_) : std::nullopt;
    }
}

void Channel::ours_finished(const OutFrame& f, qint64 start, qint64 end) {
    if (framing_ == Framing::BySilence)
        framer_.ours_ended(end);
    else
        content_last_end_ = std::max(content_last_end_.value_or(end), end);
    LineFrame frame;
    frame.direction = f.direction;
    frame.start_ns = start;
    frame.end_ns = end;
    frame.gap_ns = ours_gap_ns_;
    frame.bytes = f.bytes;
    frame.verdict = Verdict::Sent;
    report(frame);
}

void Channel::report(const LineFrame& frame) {
    server_.line_frame(name_, frame);
}

} // namespace dpm::meter
