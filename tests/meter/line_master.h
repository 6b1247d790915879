#pragma once
// Talking to the virtual meter's pseudo-terminal as a master on a real line
// would, with exact pauses: the meter runs on a thread of its own, so the test
// can block on the line and sleep to the microsecond without stopping it.

#include "fault_plan.h"
#include "line_report.h"
#include "line_timing.h"
#include "meter_image.h"
#include "meter_server.h"

#include "link/frame.h"

#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace dpm::test {

// A virtual meter served on its own thread until stop(), on a
// pseudo-terminal and on a loopback TCP port.
class MeterThread {
public:
    explicit MeterThread(meter::ServerOptions options,
                         const std::function<void(meter::MeterServer&)>& plan = {});
    ~MeterThread();
    QString path() const { return path_; }
    quint16 tcp_port() const { return tcp_port_; }
    // Ends the meter and returns what it counted on its line.
    meter::LineCounts stop();

private:
    void run(const std::function<void()>& f);

    QTemporaryDir dir_;
    QString path_;
    quint16 tcp_port_ = 0;
    meter::MeterImage image_;
    meter::FaultPlan faults_;
    QThread thread_;
    std::unique_ptr<QObject> home_; // lives in the thread: where the calls run
    std::unique_ptr<meter::MeterServer> server_;
    meter::LineCounts counts_;
};

// Bytes as they came in, each read with its time.
struct Arrival {
    qint64 at_ns;
    link::Bytes bytes;
};

// The master's end of the pseudo-terminal, in raw mode at a line rate.
class LineMaster {
public:
    LineMaster(const QString& path, int baud);
    ~LineMaster();
    bool is_open() const { return fd_ >= 0; }

    // Writes at once and returns the time of the write.
    qint64 send(link::ByteView bytes);
    // Everything that comes in until `deadline_ns`, or until `count` bytes came.
    std::vector<Arrival> read_until(qint64 deadline_ns, std::size_t count = SIZE_MAX);
    // `count` bytes, waiting at most `ms`; fewer when they did not come.
    link::Bytes read(std::size_t count, int ms);
    // The time the last byte came in.
    qint64 last_byte_ns() const { return last_byte_ns_; }
    static void sleep_until(qint64 steady_ns);

private:
    int fd_ = -1;
    qint64 last_byte_ns_ = 0;
};

link::Bytes joined(const std::vector<Arrival>& arrivals);

} // namespace dpm::test

namespace dpm::meter {
// gtest prints counts as the meter reports them.
inline void PrintTo(const LineCounts& counts, std::ostream* os) {
    *os << to_string(counts);
}
} // namespace dpm::meter
