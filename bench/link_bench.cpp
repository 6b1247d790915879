// Link speed, side by side in one run:
//  - four 52-register reads against a meter paced at the line rate, against
//    their pure wire time (counter "x_wire");
//  - unpaced 52-register reads: our engine (port opened and closed per read,
//    as it must) beside libmodbus keeping the port open and reopening it.

#include "link/engine.h"
#include "link/port_directory.h"
#include "meter_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

using namespace dpm::link;

namespace {

constexpr int kBlocks[4] = {0x0100, 0x0160, 0x01C0, 0x0220};

void four_block_reads_paced(benchmark::State& st) {
    const int baud = static_cast<int>(st.range(0));
    MeterProcess meter({QStringLiteral("--baud"), QString::number(baud)});
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    LinkState state;
    state.para = {1, 1, baud, 0, 0, 0};
    PortDirectory ports;
    ports.set(1, meter.link());
    Engine engine(state, ports, nullptr, {});
    const double wire_s = 4.0 * (8 + 109) * 10 / baud;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : st) {
        for (int block : kBlocks)
            if (is_failure(engine.TX(block, kSingle, 52))) return st.SkipWithError("read failed");
    }
    const double per_iteration_s = static_cast<double>(clock.nsecsElapsed()) / 1e9 / static_cast<double>(st.iterations());
    st.counters["wire_ms"] = wire_s * 1000;
    st.counters["x_wire"] = per_iteration_s / wire_s;
}
BENCHMARK(four_block_reads_paced)->Arg(9600)->Arg(115200)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void reads_ours_reopening(benchmark::State& st) {
    MeterProcess meter;
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    LinkState state;
    state.para = {1, 1, 9600, 0, 0, 0};
    PortDirectory ports;
    ports.set(1, meter.link());
    Engine engine(state, ports, nullptr, {});
    for (auto _ : st)
        if (is_failure(engine.TX(0x0100, kSingle, 52))) return st.SkipWithError("read failed");
    st.counters["reads_per_s"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(reads_ours_reopening)->Iterations(1000)->Repetitions(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
        if (modbus_read_registers(ctx, 0x0100, 52, regs) != 52) return st.SkipWithError("read failed");
        if (reopen) modbus_close(ctx);
    }
    if (!reopen) modbus_close(ctx);
    modbus_free(ctx);
    st.counters["reads_per_s"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(reads_libmodbus)->ArgName("reopen")->Arg(0)->Arg(1)->Iterations(1000)->Repetitions(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // A headless tool needs no GLib integration; Qt's own dispatcher wakes faster.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
