#pragma once
// One line of the virtual meter: its pseudo-terminal, a serial line every
// meter of the bus shares, or one TCP connection of the gateway. It cuts the
// master's frames, asks the meters for their answers, sends the replies (and
// the line's faults: an echo of each request, noise between exchanges) paced
// at the line rate when one is set, and reports every frame on the line.
//
// A serial line is cut by silence, as real meters do it, so a master that
// sends too soon, pauses inside a frame or talks over a reply is not answered.
// A TCP gateway keeps the serial timing on its own side; its stream has no
// silences, so its frames are found by content: RTU frames by their function
// and CRC, Modbus TCP frames by their headers. A Modbus TCP gateway answers
// every request it can read, in the meter's words or with its own 0x0B, and
// keeps its serial side's echo and noise to itself.

#include "line_timing.h"
#include "mbap_gateway.h"
#include "paced_writer.h"
#include "rtu_responder.h"
#include "silence_framer.h"

#include "platform/precise_timer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <random>

namespace dpm::meter {

class MeterServer;

enum class Framing { BySilence, ByContent, ByMbapHeader };

class Channel : public QObject {
    Q_OBJECT
public:
    // `write` sends bytes and returns how many it took (or -1). `client_rate`
    // tells the rate the client set (a pseudo-terminal's), 0 when unknown.
    // `name` names the line in the log.
    Channel(MeterServer& server, Framing framing, PacedWriter::Write write, QString name,
            QObject* parent = nullptr, std::function<int()> client_rate = {});

    // Bytes read from the stream at `arrival_ns` (steady clock).
    void received(const QByteArray& bytes, qint64 arrival_ns);

private:
    // The line's rate for its silences and the master's bytes: --baud, else
    // the client's, else 9600.
    LineTiming timing() const;
    qint64 pace_ns() const; // per byte of ours; 0 unpaced
    void by_silence(const QByteArray& bytes, qint64 arrival_ns);
    void by_content(const QByteArray& bytes, qint64 arrival_ns);
    void by_mbap(const QByteArray& bytes, qint64 arrival_ns);
    void frame_ended(SilenceFramer::Ended ended);
    // A request the master sent: answers it and plans what follows it.
    void request(LineFrame frame, std::optional<Verdict> fault);
    struct Served {
        Verdict verdict;
        std::optional<OutFrame> reply; // not queued yet
    };
    Served serve(const LineFrame& frame);
    // A Modbus TCP request the gateway read: handed to the meters over its
    // serial line, their reply (or its 0x0B) sent back.
    void gateway_request(LineFrame frame, const MbapFrame& request);
    void noise(int bytes, qint64 due_ns);
    void ours_started(const OutFrame& frame, qint64 start, qint64 planned_end);
    void ours_finished(const OutFrame& frame, qint64 start, qint64 end);
    void report(const LineFrame& frame);

    MeterServer& server_;
    Framing framing_;
    QString name_;
    std::function<int()> client_rate_;
    SilenceFramer framer_;
    PreciseTimer frame_end_;
    RtuFramer content_;
    MbapFramer mbap_;
    QTimer junk_; // by content: a partial request older than this is dropped
    qint64 first_byte_ns_ = 0;
    std::optional<qint64> content_last_end_;
    // A request framed by its content (over TCP), from its first byte to
    // `end_ns`, with the quiet time before it since the last one.
    LineFrame content_request(qint64 end_ns);
    PacedWriter writer_;
    PacedWriter echo_writer_;
    std::optional<qint64> ours_gap_ns_; // of the frame of ours on the wire
    qint64 echo_end_ns_ = 0;
    int line_requests_ = 0;
    std::mt19937 noise_rng_;
};

} // namespace dpm::meter
