// Link speed, side by side in one run:
//  - four 52-register reads against a meter paced at the line rate, against
//    the time the line must take for them (counter "x_wire"): 4 exchanges of
//    8 + 109 bytes, 468 bytes;
//  - a regular poll (page check and four blocks) on one line, and on two
//    lines to two meters at once from one process, against the line time of
//    one poll (counter "x_one_poll": two lines at once ideally cost one);
//    6 exchanges, 506 bytes (below);
//  - unpaced 52-register reads at 9600 Bd (the meter sends at once, but a
//    request still counts its wire time and the silences before and after
//    it): our engine with the port opened for each read and kept open (as a
//    job keeps it), the latter also with the traffic monitor open, beside
//    libmodbus reopening the port and keeping it open, its caller keeping
//    the silence before each request;
//  - memory: resident size grown over 2,000 reads plus TCP connect/close
//    cycles after a warm-up (counter "rss_growth_kib").
// The line time of an exchange is its bytes at 10 bits each, t3.5 of silence
// before the request and t3.5 after it before the meter answers
// (exchange_wire_seconds); each paced benchmark checks its count of
// exchanges and bytes against the traffic log.

#include "bench_context.h"
#include "bench_support.h"
#include "line_count.h"
#include "link/engine.h"
#include "link/port_directory.h"
#include "measure/measure_data.h"
#include "measure/regular_poll.h"
#include "meter_process.h"
#include "shell/traffic_monitor.h"
#include "smoke.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

#include <fstream>
#include <thread>

using namespace dpm::link;
using dpm::bench::await;

namespace {

constexpr int kBlocks[4] = {0x0100, 0x0160, 0x01C0, 0x0220};
constexpr dpm::bench::Exchanges kFourReads{4 * (8 + 109), 4};

// A line of the program's, to a meter on COM1.
struct Wire {
    explicit Wire(const QString& meter, int baud = 9600) {
        ports.set(1, meter);
        LinkSettings s;
        s.baud = baud;
        line.set_settings(s);
    }
    PortDirectory ports;
    TrafficLog traffic;
    Line line{ports, traffic};
};

void four_block_reads_paced(benchmark::State& st) {
    const int baud = static_cast<int>(st.range(0));
    MeterProcess meter({QStringLiteral("--baud"), QString::number(baud)});
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    Wire wire(meter.link(), baud);
    Engine engine(wire.line, {});
    const dpm::bench::LineCount line(wire.traffic, [&] { return meter.report(); });
    QElapsedTimer clock;
    clock.start();
    for (auto _ : st) {
        for (int block : kBlocks)
            if (!await(engine.TX(block, ResultKind::Single, 52)))
                return st.SkipWithError(meter.failed("read failed").c_str());
    }
    dpm::bench::against_wire(st, clock, line, kFourReads, baud);
}
BENCHMARK(four_block_reads_paced)
    ->Arg(9600)
    ->Arg(115200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(dpm::bench::min_time<3>);

// Arg 0: the port kept open between reads (as a job does) or opened for
// each; arg 1: the traffic monitor open, a screenful of its newest lines shown.
void reads_ours(benchmark::State& st) {
    MeterProcess meter;
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    Wire wire(meter.link());
    EngineOptions options;
    options.keep_port_open = st.range(0) != 0;
    Engine engine(wire.line, options);
    dpm::bench::QuietPrompt prompt;
    std::unique_ptr<dpm::shell::TrafficMonitor> monitor;
    QStringList shown;
    if (st.range(1) != 0) {
        monitor = std::make_unique<dpm::shell::TrafficMonitor>(wire.traffic, prompt,
                                                               dpm::platform::system_clock());
        // As a view at the newest line does: each insertion shows the last
        // screenful of lines (a view formats only the rows it paints).
        QObject::connect(monitor.get(), &QAbstractItemModel::rowsInserted, [&] {
            shown.clear();
            for (int row = std::max(0, monitor->rowCount() - 40); row < monitor->rowCount(); ++row)
                shown << monitor->index(row).data().toString();
        });
    }
    for (auto _ : st)
        if (!await(engine.TX(0x0100, ResultKind::Single, 52)))
            return st.SkipWithError(meter.failed("read failed").c_str());
    st.counters["reads_per_s"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(reads_ours)
    ->ArgNames({"keep_open", "monitor"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Apply(dpm::bench::iterations<1000, 3>)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void reads_libmodbus(benchmark::State& st) {
    const bool reopen = st.range(0) != 0;
    MeterProcess meter;
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    const QByteArray path = meter.link().toLocal8Bit();
    modbus_t* ctx = modbus_new_rtu(path.constData(), 9600, 'N', 8, 1);
    modbus_set_slave(ctx, 1);
    std::uint16_t regs[52];
    if (!reopen && modbus_connect(ctx) != 0) return st.SkipWithError("connect failed");
    for (auto _ : st) {
        if (reopen && modbus_connect(ctx) != 0) return st.SkipWithError("connect failed");
        // libmodbus sends as soon as it is asked; a meter takes only a request
        // that follows the line's silence after its reply, so its caller keeps it.
        std::this_thread::sleep_for(frame_silence(9600));
        if (modbus_read_registers(ctx, 0x0100, 52, regs) != 52)
            return st.SkipWithError(meter.failed("read failed").c_str());
        if (reopen) modbus_close(ctx);
    }
    if (!reopen) modbus_close(ctx);
    modbus_free(ctx);
    st.counters["reads_per_s"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(reads_libmodbus)
    ->ArgName("reopen")
    ->Arg(0)
    ->Arg(1)
    ->Apply(dpm::bench::iterations<1000, 3>)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void cycles_memory(benchmark::State& st) {
    MeterProcess meter;
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    QTcpServer server; // a peer that accepts and says nothing: the cost is ours
    if (!server.listen(QHostAddress::LocalHost)) return st.SkipWithError("no TCP port");
    Wire wire(meter.link());
    Engine engine(wire.line, {});
    TcpLink& tcp = wire.line.tcp();
    tcp.set_remote_host(QStringLiteral("127.0.0.1"));
    tcp.set_remote_port(QString::number(server.serverPort()));
    auto cycle = [&] {
        if (!await(engine.TX(0, ResultKind::Int16, 2))) return false;
        QSignalSpy connected(&tcp, &TcpLink::connected);
        tcp.connect_to_host();
        if (!connected.wait(2000)) return false;
        while (QTcpSocket* peer = server.nextPendingConnection())
            delete peer;
        tcp.close();
        return true;
    };
    for (int k = 0; k < 100; ++k) // warm up allocator pools and Qt's lazy state
        if (!cycle()) return st.SkipWithError("cycle failed");
    const long before = dpm::bench::resident_kib();
    for (auto _ : st)
        if (!cycle()) return st.SkipWithError("cycle failed");
    st.counters["rss_growth_kib"] = static_cast<double>(dpm::bench::resident_kib() - before);
}
// One regular poll on each of `lines` lines at once, each to its own meter
// paced at 9600 Bd. A poll is 6 exchanges: lock 13 + 8, page read 8 + 9,
// four blocks 4 x (8 + 109): 506 bytes.
constexpr dpm::bench::Exchanges kPoll{506, 6};

void polls_on_lines_at_once(benchmark::State& st) {
    const int lines = static_cast<int>(st.range(0));
    constexpr int baud = 9600;
    std::vector<std::unique_ptr<MeterProcess>> meters;
    std::vector<std::unique_ptr<dpm::bench::Context>> contexts;
    std::vector<std::shared_ptr<dpm::measure::MeasureData>> data;
    std::vector<std::unique_ptr<dpm::bench::LineCount>> counts;
    for (int k = 0; k < lines; ++k) {
        meters.push_back(std::make_unique<MeterProcess>(
            QStringList{QStringLiteral("--baud"), QString::number(baud)}));
        if (!meters.back()->ok()) return st.SkipWithError("meter did not start");
        contexts.push_back(std::make_unique<dpm::bench::Context>(meters.back()->link(), baud));
        auto created = dpm::measure::MeasureData::create(1);
        if (!created) return st.SkipWithError("no design grids");
        data.push_back(*created);
        MeterProcess* witness = meters.back().get();
        counts.push_back(std::make_unique<dpm::bench::LineCount>(
            contexts.back()->app.traffic, [witness] { return witness->report(); }));
    }
    QElapsedTimer clock;
    clock.start();
    for (auto _ : st) {
        std::vector<QCoro::Task<bool>> ends; // taken at the start: a poll deletes itself
        for (int k = 0; k < lines; ++k) {
            auto* poll = new dpm::measure::RegularPoll(contexts[k]->app, data[k], std::nullopt);
            poll->start();
            ends.push_back(dpm::platform::ended(*poll));
        }
        for (QCoro::Task<bool>& end : ends)
            if (!await(std::move(end))) return st.SkipWithError("poll failed");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Every line carried its poll; the time is held against one line's.
    for (const auto& count : counts)
        if (const auto wrong = count->differs(kPoll, st.iterations()))
            return st.SkipWithError(wrong->c_str());
    dpm::bench::against_wire(st, clock, *counts.front(), kPoll, baud, "x_one_poll");
}
BENCHMARK(polls_on_lines_at_once)
    ->ArgName("lines")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(dpm::bench::min_time<5>);

BENCHMARK(cycles_memory)
    ->Apply(dpm::bench::iterations<2000>)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // A headless tool needs no GLib integration; Qt's own dispatcher wakes faster.
    qputenv("QT_NO_GLIB", "1");
    return dpm::bench::run_benchmarks<QCoreApplication>(argc, argv);
}
