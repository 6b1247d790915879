// The push to a time-series database:
//  - a request's body: 500 polls of one meter with every quantity of its
//    four blocks (52 samples a poll) as line protocol (counters "polls_per_s",
//    "bytes_per_poll");
//  - the energy counters' guard over one such poll (counter "polls_per_s");
//  - an outage's backlog of 10,000 polls written to a real VictoriaMetrics
//    on a loopback port in requests of 500, one in flight (counters
//    "polls_per_s" and "rss_growth_kib", the resident memory grown over the
//    iterations after the first: a backlog costs a request's body, not the
//    backlog's size).

#include "agent/counter_guard.h"
#include "agent/influx_output.h"
#include "agent/line_protocol.h"
#include "bench_support.h"
#include "smoke.h"

#include <QDateTime>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace dpm::agent;

namespace {

// The loop takes each quantity by reference because a sample keeps its address, which must be that
// of the entry in kQuantities. Counters read energy + block, so with energy 1000 the four blocks
// give 1000 to 1003; other quantities get a fixed value.
std::vector<Sample> every_sample(double energy) {
    std::vector<Sample> out;
    for (int block = 0; block < 4; ++block)
        for (const Quantity& q : kQuantities)
            out.push_back({&q, block, q.counter ? energy + block : 230.1 + q.value * 0.37});
    return out;
}

// Polls run oldest first, 10 s apart, numbered from 1. The end is exclusive: with n = 500 the
// first lies 5,000 s before end_ms and the last 10 s before it, so a batch ending where another
// begins shares no time with it. Counters rise by 0.01 a poll.
std::vector<PollRecord> polls(int n, qint64 end_ms, double energy = 1000) {
    std::vector<PollRecord> out;
    for (int k = 0; k < n; ++k)
        out.push_back({static_cast<std::uint64_t>(k + 1), end_ms - (n - k) * 10000LL,
                       QStringLiteral("feeder-1"), every_sample(energy + k * 0.01)});
    return out;
}

void line_protocol_batch(benchmark::State& st) {
    // Built once, outside the timed loop; the fixed end time gives the same timestamps in every
    // run.
    const auto batch = polls(500, 1767225600000);
    qsizetype bytes = 0;
    for (auto _ : st) {
        const QByteArray body = lines(batch);
        bytes = body.size();
        benchmark::DoNotOptimize(body.constData());
    }
    st.counters["polls_per_s"] =
        benchmark::Counter(static_cast<double>(st.iterations()) * 500, benchmark::Counter::kIsRate);
    st.counters["bytes_per_poll"] = static_cast<double>(bytes) / 500;
}
BENCHMARK(line_protocol_batch)->Unit(benchmark::kMicrosecond)->Apply(dpm::bench::min_time<1>);

void counter_guard_poll(benchmark::State& st) {
    CounterGuard guard;
    double energy = 1000;
    for (auto _ : st) {
        // The guard outlives the iterations and meets a slightly higher reading each time.
        // Building the samples is timed along with the pass.
        auto kept = guard.pass(QStringLiteral("feeder-1"), every_sample(energy));
        energy += 0.01;
        benchmark::DoNotOptimize(kept.data());
    }
    st.counters["polls_per_s"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(counter_guard_poll)->Unit(benchmark::kMicrosecond)->Apply(dpm::bench::min_time<1>);

quint16 free_port() {
    QTcpServer probe;
    // Port 0 lets the system choose; the probe's destructor releases the port for the server
    // started next.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool healthy(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(200)) return false;
    s.write("GET /health HTTP/1.0\r\n\r\n");
    QByteArray answer;
    // An HTTP/1.0 server closes the connection after its answer, which ends this loop; otherwise a
    // second of silence does.
    while (s.waitForReadyRead(1000))
        answer += s.readAll();
    return answer.startsWith("HTTP/1.0 200") || answer.startsWith("HTTP/1.1 200");
}

void backlog_to_victoria_metrics(benchmark::State& st) {
    // Declared before the process, so on an early return the process is killed before its data
    // folder is removed.
    QTemporaryDir dir;
    const quint16 port = free_port();
    QProcess vm;
    vm.setStandardOutputFile(QProcess::nullDevice());
    vm.setStandardErrorFile(dir.filePath(QStringLiteral("victoria-metrics.log")));
    vm.start(QStringLiteral(DPM_VICTORIA_METRICS_BIN),
             {QStringLiteral("-httpListenAddr=127.0.0.1:%1").arg(port),
              QStringLiteral("-storageDataPath=") + dir.filePath(QStringLiteral("vm")),
              QStringLiteral("-retentionPeriod=100y"), QStringLiteral("-loggerLevel=ERROR")});
    bool up = false;
    // A refused connection fails at once, so this allows about 10 s for startup, more when the
    // probes themselves wait.
    for (int k = 0; k < 100 && !up; ++k) {
        up = healthy(port);
        if (!up) QThread::msleep(100);
    }
    if (!up) return st.SkipWithError("victoria-metrics did not come up");

    InfluxConfig config;
    config.url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    config.database = QStringLiteral("dpm");
    config.batch = 500;
    // Must outlive the output, whose callback holds a reference to it.
    QStringList log;
    InfluxOutput output(config, [&log](const QString& l) { log << l; });
    if (!output.start()) return st.SkipWithError("the output did not start");
    constexpr int kBacklog = 10000;
    qint64 end = QDateTime::currentMSecsSinceEpoch();
    long after_first = 0;
    for (auto _ : st) {
        // Making the polls is kept out of the measured time.
        st.PauseTiming();
        auto backlog = polls(kBacklog, end);
        // Steps back 100,000 s, nearly 28 hours, per iteration; the long retention set above keeps
        // such old points acceptable.
        end -= kBacklog * 10000LL; // the outage before, so that no point is written twice
        st.ResumeTiming();
        if (!dpm::bench::await(output.deliver(std::move(backlog))))
            return st.SkipWithError(("not taken: " + log.join(u'\n')).toStdString().c_str());
        // Zero means not yet taken: the baseline is set once, after the first backlog has gone
        // through.
        if (!after_first) after_first = dpm::bench::resident_kib();
    }
    st.counters["polls_per_s"] = benchmark::Counter(static_cast<double>(st.iterations()) * kBacklog,
                                                    benchmark::Counter::kIsRate);
    st.counters["rss_growth_kib"] = static_cast<double>(dpm::bench::resident_kib() - after_first);
    st.counters["requests"] = static_cast<double>(output.requests());
    vm.terminate();
    vm.waitForFinished(10000);
}
// Real time, because much of the work happens in the server's process while this one waits.
BENCHMARK(backlog_to_victoria_metrics)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(dpm::bench::iterations<10, 1, 2>);

} // namespace

int main(int argc, char** argv) {
    return dpm::bench::run_benchmarks<QCoreApplication>(argc, argv);
}
