// Several meters on a line, meters paced at the line rate, against the time
// the line must take for the exchanges (their bytes at 10 bits each and t3.5
// before and after each request, exchange_wire_seconds):
//  - one round over 8 meters (each 6 exchanges, 506 bytes: lock 13 + 8,
//    page 8 + 9, four blocks 4 x (8 + 109); 48 exchanges, 4,048 bytes a
//    round) at 9600 and 115200 Bd (counter "x_wire");
//  - 12 rounds over 8 meters where meter 8 never answers, at 115200 Bd with a
//    200 ms time-out, against the same rounds over the 7 that answer: what
//    each try of the silent meter adds (counter "silent_ms_per_try", against
//    "timeout_ms"; "silent_tries" tries in "rounds" rounds);
//  - a round over 4 meters on one line, and on two lines at once, against one
//    line's time (24 exchanges, 2,024 bytes; counter "x_one_line": two lines
//    ideally cost one);
//  - the bus scan over 20 silent addresses with a 100 ms time-out (counter
//    "ms_per_address");
//  - a round over 8 meters behind a TCP gateway in Modbus TCP and the same
//    round behind one passing RTU frames, in turn, both meters paced at
//    115200 Bd (counter "x_rtu_over_tcp": the Modbus TCP round over the other).

#include "bench_context.h"
#include "bench_support.h"
#include "bus/bus_poll.h"
#include "bus/bus_scan.h"
#include "line_count.h"
#include "meter_process.h"
#include "smoke.h"

#include "link/tcp_connect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

using dpm::bench::Context;
using dpm::bench::seconds_per_iteration;

namespace {

constexpr dpm::bench::Exchanges kMeterPoll{506, 6};

std::vector<std::uint8_t> first_addresses(int n) {
    std::vector<std::uint8_t> a;
    for (int k = 1; k <= n; ++k)
        a.push_back(static_cast<std::uint8_t>(k));
    return a;
}

std::vector<dpm::link::DeviceAddress> first_meters(int n) {
    std::vector<dpm::link::DeviceAddress> a;
    for (int k = 1; k <= n; ++k)
        a.push_back(*dpm::link::DeviceAddress::from(k));
    return a;
}

// With the grids dpm-cli keeps, as the rounds were measured before the agent left them out.
dpm::bus::BusPoll* bus_poll(Context& c, int meters, int rounds, int timeout_ms = 1000) {
    auto made = dpm::bus::BusPoll::make_meters(first_meters(meters), dpm::bus::Grids::Kept);
    if (!made) return nullptr;
    dpm::bus::BusPollOptions o;
    o.rounds = rounds;
    o.timeout_ms = timeout_ms;
    return new dpm::bus::BusPoll(c.app.jobs, c.prompt, c.app.line, c.app.clock, std::move(*made),
                                 o);
}

void bus_round_8_meters(benchmark::State& st) {
    const int baud = static_cast<int>(st.range(0));
    MeterProcess meter({"--addresses", "1-8", "--baud", QString::number(baud)});
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    Context c(meter.link(), baud);
    const dpm::bench::LineCount line(c.app.traffic, [&] { return meter.report(); });
    QElapsedTimer clock;
    clock.start();
    for (auto _ : st) {
        auto* poll = bus_poll(c, 8, 1);
        int read = 0;
        QObject::connect(poll, &dpm::bus::BusPoll::polled, [&read](int, bool ok) { read += ok; });
        dpm::bench::run(poll);
        if (read != 8) return st.SkipWithError(meter.failed("a meter did not answer").c_str());
    }
    dpm::bench::against_wire(st, clock, line, 8 * kMeterPoll, baud);
}
BENCHMARK(bus_round_8_meters)
    ->ArgName("baud")
    ->Arg(9600)
    ->Arg(115200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(dpm::bench::min_time<10>);

void bus_round_over_tcp_framings(benchmark::State& st) {
    constexpr int baud = 115200;
    struct Gateway {
        std::unique_ptr<MeterProcess> meter;
        std::unique_ptr<Context> context;
        double seconds = 0;
    };
    std::array<Gateway, 2> gateways; // RTU over TCP, Modbus TCP
    for (std::size_t k = 0; k < gateways.size(); ++k) {
        const bool mbap = k == 1;
        QStringList args{"--addresses",         "1-8",   "--baud",
                         QString::number(baud), "--tcp", "127.0.0.1:0"};
        if (mbap) args << "--mbap";
        Gateway& g = gateways[k];
        g.meter = std::make_unique<MeterProcess>(args);
        const quint16 port = g.meter->ok() ? g.meter->tcp_port() : 0;
        if (port == 0) return st.SkipWithError("gateway did not start");
        g.context = std::make_unique<Context>(g.meter->link(), baud);
        dpm::link::Line& line = g.context->app.line;
        if (!dpm::bench::await(
                dpm::link::connect_tcp(line.tcp(), QStringLiteral("127.0.0.1"), port)))
            return st.SkipWithError("no connection to the gateway");
        dpm::link::LinkSettings s = line.settings();
        s.use_tcp = true;
        s.tcp_protocol =
            mbap ? dpm::link::TcpProtocol::ModbusTcp : dpm::link::TcpProtocol::RtuOverTcp;
        line.set_settings(s);
    }
    for (auto _ : st) {
        for (Gateway& g : gateways) {
            QElapsedTimer clock;
            clock.start();
            auto* poll = bus_poll(*g.context, 8, 1);
            int read = 0;
            QObject::connect(poll, &dpm::bus::BusPoll::polled,
                             [&read](int, bool ok) { read += ok; });
            dpm::bench::run(poll);
            g.seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
            if (read != 8)
                return st.SkipWithError(g.meter->failed("a meter did not answer").c_str());
        }
    }
    const double n = static_cast<double>(st.iterations());
    st.counters["rtu_over_tcp_ms"] = gateways[0].seconds * 1000 / n;
    st.counters["modbus_tcp_ms"] = gateways[1].seconds * 1000 / n;
    st.counters["x_rtu_over_tcp"] = gateways[1].seconds / gateways[0].seconds;
}
BENCHMARK(bus_round_over_tcp_framings)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(dpm::bench::min_time<10>);

void bus_silent_meter(benchmark::State& st) {
    constexpr int baud = 115200;
    constexpr int timeout_ms = 200;
    // Enough rounds for the poll to come back to the silent meter several times (a smoke run:
    // once).
    const int rounds = dpm::bench::smoke_run() ? 3 : 12;
    MeterProcess meter({"--addresses", "1-8", "--silent", "8", "--baud", QString::number(baud)});
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    Context c(meter.link(), baud);
    // The same rounds with and without the silent meter, in turn.
    int tries = 0;
    double with_s = 0, without_s = 0;
    for (auto _ : st) {
        for (const int meters : {8, 7}) {
            QElapsedTimer clock;
            clock.start();
            auto* poll = bus_poll(c, meters, rounds, timeout_ms);
            QObject::connect(poll, &dpm::bus::BusPoll::polled,
                             [&tries](int meter, bool ok) { tries += meter == 7 && !ok; });
            dpm::bench::run(poll);
            (meters == 8 ? with_s : without_s) += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        }
    }
    if (tries == 0) return st.SkipWithError("the silent meter was never tried");
    st.counters["rounds"] = rounds;
    st.counters["silent_tries"] = tries / static_cast<double>(st.iterations());
    st.counters["timeout_ms"] = timeout_ms;
    st.counters["silent_ms_per_try"] = (with_s - without_s) * 1000 / tries;
}
BENCHMARK(bus_silent_meter)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(dpm::bench::iterations<3, 1, 1>);

void bus_lines_at_once(benchmark::State& st) {
    const int lines = static_cast<int>(st.range(0));
    constexpr int baud = 9600;
    constexpr int meters = 4;
    std::vector<std::unique_ptr<MeterProcess>> buses;
    std::vector<std::unique_ptr<Context>> contexts;
    std::vector<std::unique_ptr<dpm::bench::LineCount>> counts;
    for (int k = 0; k < lines; ++k) {
        buses.push_back(std::make_unique<MeterProcess>(
            QStringList{"--addresses", "1-4", "--baud", QString::number(baud)}));
        if (!buses.back()->ok()) return st.SkipWithError("meter did not start");
        contexts.push_back(std::make_unique<Context>(buses.back()->link(), baud));
        MeterProcess* witness = buses.back().get();
        counts.push_back(std::make_unique<dpm::bench::LineCount>(
            contexts.back()->app.traffic, [witness] { return witness->report(); }));
    }
    QElapsedTimer clock;
    clock.start();
    for (auto _ : st) {
        std::vector<QCoro::Task<bool>> ends; // taken at the start: a poll deletes itself
        for (int k = 0; k < lines; ++k) {
            auto* poll = bus_poll(*contexts[static_cast<std::size_t>(k)], meters, 1);
            poll->start();
            ends.push_back(dpm::platform::ended(*poll));
        }
        for (QCoro::Task<bool>& end : ends)
            if (!dpm::bench::await(std::move(end))) return st.SkipWithError("poll failed");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Every line carried its round; the time is held against one line's.
    for (const auto& count : counts)
        if (const auto wrong = count->differs(meters * kMeterPoll, st.iterations()))
            return st.SkipWithError(wrong->c_str());
    dpm::bench::against_wire(st, clock, *counts.front(), meters * kMeterPoll, baud, "x_one_line");
}
BENCHMARK(bus_lines_at_once)
    ->ArgName("lines")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(dpm::bench::min_time<8>);

void scan_silent_addresses(benchmark::State& st) {
    MeterProcess meter({"--addresses", "200"}); // nobody at 1..20
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    Context c(meter.link());
    dpm::bus::ScanOptions o;
    o.rates = {9600};
    o.addresses = first_addresses(20);
    o.timeout_ms = 100;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : st)
        dpm::bench::run(new dpm::bus::BusScan(c.app, o));
    st.counters["timeout_ms"] = o.timeout_ms;
    st.counters["ms_per_address"] = seconds_per_iteration(clock, st) * 1000 / 20;
}
BENCHMARK(scan_silent_addresses)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(dpm::bench::iterations<3, 1, 1>);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_NO_GLIB", "1");
    return dpm::bench::run_benchmarks<QCoreApplication>(argc, argv);
}
