#pragma once
// The virtual meter as a Modbus RTU slave on a pseudo-terminal and/or behind
// TCP gateways: one that passes the RTU frames through, one that translates
// them to Modbus TCP, or both, in front of the same meters. The pseudo-terminal is one serial line
// that every meter of the bus shares, cut into frames by silence as real meters cut them: a request
// is answered only once t3.5 of silence ended it, and one that starts less than t3.5 after the
// frame before it is answered by nobody. With a line rate set the replies go out byte by byte at
// line speed (10 bits a byte), so exchanges cost real wire time; a turnaround adds the meter's
// thinking time. Every frame on a line is counted and, with a log open, written down.

#include "link/link_settings.h"
#include "platform/result.h"

#include "fault_plan.h"
#include "line_log.h"
#include "line_report.h"
#include "meter_image.h"
#include "noise_plan.h"
#include "pty_port.h"
#include "rtu_responder.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTcpServer;

namespace dpm::meter {

struct ServerOptions {
    std::uint8_t address = 1;
    // Further meters on the same line, each with values, parameters and
    // records of its own (a bus); addresses no meter has stay silent.
    std::vector<std::uint8_t> more_addresses;
    // Meters that hear only requests sent at their own line rate (address ->
    // bit/s), as on a line where the others are set to another rate. Read
    // from the pseudo-terminal's settings; a TCP gateway has one rate.
    std::map<std::uint8_t, int> only_at_rate;
    // Paces our replies and sets the line's silences; 0: replies unpaced, the
    // silences at the rate the client set on the pseudo-terminal (else 9600).
    int baud = 0;
    int turnaround_ms = 0; // thinking time before each reply
    bool frozen = false;   // live values stand still (repeatable tests)
    // The line echoes every request back to the master, as a two-wire
    // adapter without echo suppression does.
    bool echo = false;
    NoisePlan noise;         // bursts of random bytes between exchanges
    unsigned noise_seed = 1; // of those bytes
    // A Late fault's reply comes this long after the request, plus its delay.
    int master_timeout_ms = 1000;
    // What the TCP listener is: a gateway that passes RTU frames through, or
    // one that translates them to Modbus TCP.
    link::TcpProtocol tcp_protocol = link::TcpProtocol::RtuOverTcp;
    // A Modbus TCP gateway waits this long for a meter's reply, counted from
    // the end of the request on its serial line, before it answers 0x0B; a
    // reply later than that it drops.
    int gateway_timeout_ms = 500;
};

class Channel;

class MeterServer : public QObject {
    Q_OBJECT
public:
    MeterServer(MeterImage& image, FaultPlan& faults, ServerOptions options,
                QObject* parent = nullptr);
    ~MeterServer() override;

    Result<void> open_pty(const QString& link);
    void close_pty();
    QString pty_path() const { return pty_.slave_path(); }

    // Serves TCP on `host`:`port` as a gateway of `protocol`'s kind (by
    // default the options' kind); one listener of each kind.
    Result<void> listen_tcp(const QHostAddress& host, quint16 port,
                            std::optional<link::TcpProtocol> protocol = {});
    // The port of that kind's listener; 0 without one.
    quint16 tcp_port(std::optional<link::TcpProtocol> protocol = {}) const;
    // Closes every TCP connection, as gateways that restart; they go on listening.
    void drop_tcp_clients();

    const ServerOptions& options() const { return options_; }
    MeterImage& image() { return image_; }
    FaultPlan& faults() { return faults_; }
    RtuResponder& responder() { return responder_; }
    // The answer of the meter the request is for; none for an address no meter
    // has, or for a meter that listens at another rate than `line_rate` (0: unknown).
    Answer answer(const Bytes& request, int line_rate = 0);
    // The meter at `address` (the first: the image and plan given); nullptr for none.
    MeterImage* image_at(std::uint8_t address);
    FaultPlan* faults_at(std::uint8_t address);

    // Every frame on the lines so far, added up.
    const LineCounts& counts() const { return counts_; }
    // Writes every frame on the lines to `path` from now on.
    Result<void> open_log(const QString& path) { return log_.open(path); }
    // A line reports a frame on it.
    void line_frame(const QString& line, const LineFrame& frame);

private:
    MeterImage& image_;
    FaultPlan& faults_;
    ServerOptions options_;
    QElapsedTimer clock_;
    RtuResponder responder_;
    struct Unit {
        std::unique_ptr<MeterImage> image;
        std::unique_ptr<FaultPlan> faults;
        std::unique_ptr<RtuResponder> responder;
    };
    std::vector<Unit> more_;
    LineCounts counts_;
    LineLog log_;
    qint64 origin_ns_ = 0; // the log's times count from here
    PtyPort pty_;
    QSocketNotifier* pty_notifier_ = nullptr;
    Channel* pty_channel_ = nullptr;
    QTcpServer* tcp_ = nullptr;  // RTU over TCP
    QTcpServer* mbap_ = nullptr; // Modbus TCP
};

} // namespace dpm::meter
