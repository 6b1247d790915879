#pragma once
// The transaction engine: one request/response exchange with the meter at a
// time, over the window's own serial port or the main window's TCP link, with
// a per-attempt time-out, retries for reads and a CRC check of every reply.
// Each window owns one engine configured with its own options; all engines
// share one LinkState, and an engine refuses to start while any transaction
// is in flight. Waiting dispatches events, so the user interface stays live.

#include "link/frame.h"
#include "link/serial_port.h"
#include "link/shared_link.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

namespace dpm::link {

// Result kinds of TX: how the registers of a reply are decoded.
enum class ResultKind { Int16 = 2, Int32 = 3, Single = 4 };
// How TX_set encodes its value in the two registers.
enum class WriteKind { Integer, Single };

// Why the last transaction failed.
enum class LinkError {
    None,
    Busy,
    NoPort,
    BadRequest,
    Port,
    NotConnected,
    NoReply,
    BadReply,
    Aborted,
    Refused
};

using Values = std::vector<double>;

// A read's decoded values, or the reason it failed (then no values).
struct ReadResult {
    Values values;
    LinkError error = LinkError::None;
    bool ok() const { return error == LinkError::None; }
    explicit operator bool() const { return ok(); }
};

struct EngineOptions {
    int timeout_ms = 1000;   // per attempt: the main, harmonics and parameter windows
    qint64 rx_buffer = 3096; // must hold the window's longest reply
    int read_attempts = 3;
    // The records window stops its timer before every attempt.
    bool stop_timer_before_attempt = false;
    // The harmonics window's write goes on to the time-out when the port
    // cannot be set up, instead of failing at once.
    bool write_waits_after_setup_failure = false;
    // The TCP reply handler stops this engine's timer (the records window
    // leaves its own timer to its operations).
    bool tcp_reply_stops_timer = true;
    // Called once for every transaction that failed (the parameter window counts them).
    std::function<void()> count_failure;
    // Asked before a write is built; false skips it as a failure, uncounted.
    std::function<bool()> allow_write;
};

class Engine : public QObject {
    Q_OBJECT
public:
    Engine(SharedLink& link, EngineOptions options, QObject* parent = nullptr);
    // Destroying an engine during its wait (its window went away) ends that
    // exchange as aborted; the frame that waited touches nothing of it again.
    ~Engine() override;

    // Reads `count` (1..255) registers and decodes them by `kind`.
    ReadResult TX(long start, ResultKind kind, int count);
    // Writes one value to the two registers at hi*256+lo: an integer is
    // rounded (ties to even) and sent as 32 bits, a single as IEEE. One attempt.
    bool TX_set(WriteKind kind, int reg_hi, int reg_lo, float value);
    // Page select: the page number as a 32-bit integer to registers 0-1.
    bool lock_set(std::int32_t page);
    // Reads `count` registers into rx_buf without decoding (record blocks).
    bool TX2(long start, long count);
    // One undecoded read with the given number of attempts.
    bool read_raw(long start, long count, int attempts);

    // Ends a running wait as a failure without further attempts (the stop button).
    void abort();
    bool busy() const { return waiting_; }

    LinkError last_error() const { return error_; }
    PortError port_error() const { return port_.last_error(); }
    QString port_error_text() const { return port_.error_text(); }
    QString port_path() const { return port_.device_path(); }
    int requests_sent() const { return requests_sent_; }

    SerialPort& MSComm1() { return port_; }
    QTimer& Timer1() { return timer_; }
    EngineOptions& options() { return options_; }
    LinkState& state() { return state_; }
    const LinkState& state() const { return state_; }

    // The TCP receive handler; the router calls it on the engine in flight.
    void on_tcp_data(qint64 available);

private:
    enum class Path { Serial, Tcp };
    // Gone: the engine was destroyed while it waited; nothing of it may be touched.
    enum class Outcome { Done, Failed, Gone };
    Outcome read(long start, long count, int attempts);
    Outcome exchange(const Bytes& request, long reply_length, int attempts, bool is_write);
    bool send(const Bytes& request, long reply_length);
    Outcome write_word(long address, std::optional<Word4> word);
    // False when the engine was destroyed during the wait.
    bool wait_for_reply();
    // Puts the attempt's outcome into the traffic log.
    void note_reply(TrafficEntry note, qint64 sent_at);
    void on_comm_event(int code);
    void on_timeout();
    void on_port_lost();
    void end_attempt(int flag);
    void fail(LinkError e);
    void close_port();

    LinkState& state_;
    TcpLink* tcp_;
    TcpRouter& router_;
    TrafficLog& traffic_;
    EngineOptions options_;
    SerialPort port_;
    QTimer timer_;
    Path path_ = Path::Serial;
    bool waiting_ = false;
    bool aborted_ = false;
    LinkError error_ = LinkError::None;
    int requests_sent_ = 0;
};

// The two registers of a write: an integer rounded (ties to even) as 32 bits,
// a single as IEEE; empty when an integer does not fit 32 bits.
std::optional<Word4> encode_write(WriteKind kind, float value);

QString describe(LinkError error);

} // namespace dpm::link
