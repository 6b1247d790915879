#pragma once
// The transaction engine: one request/response exchange with the meter at a
// time, over the window's own serial port or the main window's TCP link, with
// a per-attempt time-out, retries for reads and a CRC check of every reply.
// Each window owns one engine configured with its own options; all engines
// share one LinkState, and an engine refuses to start while any transaction
// is in flight. Waiting dispatches events, so the user interface stays live.

#include "link/frame.h"
#include "link/link_state.h"
#include "link/serial_port.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

namespace dpm::link {

class PortDirectory;
class TcpLink;

// Result kinds of TX.
enum ResultKind : int { kInt16 = 2, kInt32 = 3, kSingle = 4 };

// Decoded values. The failure result is one element holding 0; callers tell
// failure by an upper bound below 1 (no caller asks for a single value).
using Values = std::vector<double>;
inline bool is_failure(const Values& v) { return v.size() < 2; }
inline Values failure_result() { return Values{0.0}; }

struct EngineOptions {
    int timeout_ms = 1000;  // per attempt: the main, harmonics and parameter windows
    qint64 rx_buffer = 3096; // must hold the window's longest reply
    int read_attempts = 3;
    // The records window stops its timer before every attempt.
    bool stop_timer_before_attempt = false;
    // The harmonics window's write goes on to the time-out when the port
    // cannot be set up, instead of failing at once.
    bool write_waits_after_setup_failure = false;
    // Called once for every transaction that failed (the parameter window counts them).
    std::function<void()> count_failure;
    // Asked before a write is built; false skips it as a failure, uncounted.
    std::function<bool()> allow_write;
};

// Why the last transaction failed.
enum class LinkError { None, Busy, NoPort, BadRequest, Port, NotConnected, NoReply, BadReply, Aborted, Refused };

class Engine : public QObject {
    Q_OBJECT
public:
    Engine(LinkState& state, const PortDirectory& ports, TcpLink* tcp, EngineOptions options,
           QObject* parent = nullptr);
    ~Engine() override;

    // Reads `count` (1..255) registers and decodes them by `kind`.
    Values TX(long start, int kind, int count);
    // Writes one value to the two registers at hi*256+lo: kind 1 as a 32-bit
    // integer (rounded, ties to even), otherwise as a single. One attempt.
    bool TX_set(int kind, int reg_hi, int reg_lo, float value);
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

    // The TCP receive handler; the main window's engine is wired to the socket.
    void on_tcp_data(qint64 available);

private:
    enum class Path { Serial, Tcp };
    bool exchange(const Bytes& request, long reply_length, int attempts, bool is_write);
    bool send(const Bytes& request, long reply_length);
    bool write_word(long address, std::optional<Word4> word);
    void wait_for_reply();
    void on_comm_event(int code);
    void on_timeout();
    void on_port_lost();
    void end_attempt(int flag);
    void fail(LinkError e);
    void close_port();

    LinkState& state_;
    TcpLink* tcp_;
    EngineOptions options_;
    SerialPort port_;
    QTimer timer_;
    Path path_ = Path::Serial;
    bool waiting_ = false;
    bool aborted_ = false;
    LinkError error_ = LinkError::None;
    int requests_sent_ = 0;
};

QString describe(LinkError error);

} // namespace dpm::link
