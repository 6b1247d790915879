#pragma once
// The transaction engine: one request/response exchange with the meter at a
// time on its line, over the serial port or the line's TCP connection, with
// a per-attempt time-out, retries for reads and a CRC check of every reply.
// Before each request the line has been silent for 3.5 characters (and the
// line's extra gap) since its last frame, and a reply counts only when it
// answers the request: echoes, late replies and noise are set aside, shown
// in the traffic log, and the wait goes on. Each operation owns one engine
// configured with its own options; engines on one line share it, and an
// engine refuses to start while any exchange is in flight there. Every
// exchange is a coroutine the caller awaits: the event loop stays the
// application's own, so other lines, buttons and timers run meanwhile and
// nothing waits in a nested loop.

#include "link/frame.h"
#include "link/line.h"
#include "link/mbap.h"
#include "link/reply_match.h"
#include "link/serial_transport.h"
#include "link/tcp_transport.h"
#include "link/traffic_log.h"
#include "platform/pending.h"
#include "platform/precise_timer.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>
#include <vector>

namespace dpm::link {

// How TX decodes the registers of a reply.
enum class ResultKind { Int16 = 2, Int32 = 3, Single = 4 };

using Values = std::vector<double>;
// An undecoded reply, or why there is none.
using Reply = LinkResult<Bytes>;

struct EngineOptions {
    int timeout_ms = 1000;   // per attempt: the main, harmonics and parameter windows
    qint64 rx_buffer = 3096; // must hold the operation's longest reply
    int read_attempts = 3;
    // The harmonics window's write goes on to the time-out when the port
    // cannot be set up, instead of failing at once.
    bool write_waits_after_setup_failure = false;
    // The serial port stays open between the exchanges of a job (until the
    // job ends, stops, fails or another engine wants the line), as a program
    // in continuous use of a line does; off, it is opened for each exchange.
    bool keep_port_open = true;
};

class Engine : public QObject {
    Q_OBJECT
public:
    Engine(Line& line, EngineOptions options = {}, QObject* parent = nullptr);
    // The owner (a job) outlives its exchanges; an engine never goes while one waits.
    ~Engine() override;

    // Reads `count` (1..255) registers and decodes them by `kind`.
    QCoro::Task<LinkResult<Values>> TX(long start, ResultKind kind, int count);
    // Writes one value to the two registers at `reg`: an integer is rounded
    // (ties to even) and sent as 32 bits, a single as IEEE. One attempt.
    QCoro::Task<LinkResult<void>> TX_set(WriteKind kind, long reg, float value);
    // Page select: the page number as a 32-bit integer to registers 0-1.
    QCoro::Task<LinkResult<void>> lock_set(std::int32_t page);
    // Reads `count` registers undecoded (record blocks, identification
    // strings), with `attempts` tries; 0: the engine's own number.
    QCoro::Task<Reply> read(long start, long count, int attempts = 0);

    // Ends the running exchange as aborted, without further attempts, and
    // refuses every later one as aborted too: the job that owns the engine
    // was stopped and sends nothing more...
    void abort();
    // ...unless it has something to undo first (the harmonics' page release).
    void resume() { aborted_ = false; }
    // The meter this engine talks to from its next exchange on, instead of the
    // line's address (the bus poll's one engine for the meters of a line).
    void set_address(std::optional<DeviceAddress> address) { address_ = address; }
    // Closes the serial port kept open between exchanges (never during one).
    void close_held_port();
    bool aborted() const { return aborted_; }
    bool busy() const { return transport_ != nullptr; }
    // Another engine's exchange is in flight on this engine's line.
    bool line_busy() const { return line_.busy(); }
    int requests_sent() const { return requests_sent_; }

    // Fails (NoPort, "COMn") when the serial link has no port number to use.
    LinkResult<void> port_chosen() const;
    // Whether an exchange could start now: the serial port opens (and is
    // closed again), or the TCP link is up.
    LinkResult<void> try_port();
    // Seconds the line needs for `bytes` at 10 bits a byte; empty without a
    // serial port and baud rate to go by, and over TCP, where the baud rate
    // of the settings plays no part.
    std::optional<double> wire_seconds(double bytes) const;
    bool over_tcp() const { return line_.settings().use_tcp; }
    // Over TCP, once the gateway dropped the connection (or never took it):
    // connects again and waits up to `timeout_ms` for it (true when connected, false at once
    // on the serial link or after abort()).
    QCoro::Task<bool> reconnected(int timeout_ms);

    // MSComm1 and Timer1, for the operator's port checks and the tests.
    SerialPort& MSComm1() { return serial_.port(); }
    const QTimer& Timer1() const { return timer_; }

private:
    // Why the engine's wait ended.
    enum class Wake {
        Answered, // the bytes hold the reply or the meter's exception
        TimedOut,
        Parity,
        LinkLost,
        Quiet, // the line's silence before a request is over
        Aborted,
    };
    // What the engine is waiting for, which decides what an arrival means.
    enum class Phase { Idle, Silence, Reply };

    QCoro::Task<Reply> write(long reg, std::optional<Word4> word);
    QCoro::Task<Reply> exchange(Bytes request, long reply_length, int attempts, bool is_write);
    QCoro::Task<Reply> attempts(Transport& transport, const LinkSettings& settings,
                                const Bytes& request, long reply_length, int attempts,
                                bool is_write);
    // Waits until the line has been silent for its frame silence and gap
    // since its last frame; bytes that come meanwhile answer nothing and
    // start the silence again. False when aborted.
    QCoro::Task<bool> keep_silence(Transport& transport, const LinkSettings& settings);
    // The traffic log's entries for what one attempt received; the failure
    // when nothing answered.
    std::optional<LinkFault> note_received(TrafficEntry note, qint64 sent_at, Wake wake,
                                           const ReplyScan& scan);
    void note_stray(Bytes bytes, qint32 baud);
    void wake(Wake why);
    void on_arrival();
    // The line's settings with this engine's own address, when it has one.
    LinkSettings settings() const;
    // The caller's failure, told to the line's listeners too.
    Failed<LinkFault> report(LinkFault f);

    Line& line_;
    EngineOptions options_;
    std::optional<DeviceAddress> address_;
    SerialTransport serial_;
    TcpTransport tcp_;
    Transport* transport_ = nullptr; // of the exchange in flight
    QTimer timer_;
    PreciseTimer silence_timer_;
    std::chrono::nanoseconds silence_{};
    Phase phase_ = Phase::Idle;
    Pending<Wake> wake_;
    // What answers the attempt in flight: an RTU reply, or a Modbus TCP
    // one of its transaction.
    std::variant<std::monostate, ReplyMatcher, MbapMatcher> matcher_;
    bool mbap_ = false;
    Bytes request_; // in RTU form, and the length of its RTU reply
    std::size_t reply_length_ = 0;
    ReplyScan scan(bool final) const;
    // The reply the scan found, in RTU form.
    Bytes reply_of(const ReplyScan& scan) const;
    Bytes received_;
    ReplyScan answer_scan_; // of the bytes received, as last scanned on their arrival
    LinkFault lost_;
    bool aborted_ = false;
    int requests_sent_ = 0;
};

} // namespace dpm::link
