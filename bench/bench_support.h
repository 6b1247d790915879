#pragma once
// What the benchmarks share: a prompt nobody answers (OK to questions that
// let the work go on, Cancel to retries), waiting for a coroutine or a job
// from the benchmark's loop, the resident memory, the time a serial line
// must take for a number of exchanges, and running the benchmarks.

#include "error_counting_reporter.h"
#include "link/line_timing.h"
#include "platform/job.h"
#include "platform/prompt.h"
#include "support/await.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

namespace dpm::bench {

class QuietPrompt : public platform::Prompt {
public:
    QCoro::Task<> message(QString, QString = {}) override { co_return; }
    QCoro::Task<bool> ok_cancel(QString, QString = {}) override { co_return true; }
    QCoro::Task<bool> retry_cancel(QString, QString = {}) override { co_return false; }
    QCoro::Task<std::optional<QString>> save_file(platform::SaveRequest) override {
        co_return std::nullopt;
    }
};

using test::await;

// Starts a job and waits for its end (and its deletion): whether it ran to its end.
inline bool run(platform::Job* job) {
    job->start();
    const bool ok = await(platform::ended(*job));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ok;
}

// VmRSS of this process in KiB.
inline long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(256, '\n');
    }
    return 0;
}

// The least time a serial line at `baud` takes for `exchanges` exchanges
// that carry `bytes` in all (requests and replies, ten bits a byte): before
// each request the line is silent for t3.5 since the last frame; a meter
// sees a request end only after t3.5 of silence and then thinks for
// `turnaround_ms` (what the benchmark gives the virtual meter) before it
// replies. The paced benchmarks hold their times against this.
inline double exchange_wire_seconds(long long bytes, long long exchanges, int baud,
                                    double turnaround_ms = 0) {
    using std::chrono::duration;
    const auto silences = 2 * exchanges * link::frame_silence(baud);
    return duration<double>(link::wire_time(bytes, baud) + silences).count() +
           static_cast<double>(exchanges) * turnaround_ms / 1000;
}

// What a benchmark counts one iteration to carry, as its header comment
// lists it.
struct Exchanges {
    long long bytes = 0;
    long long count = 0;
    friend constexpr Exchanges operator*(long long n, Exchanges e) {
        return {n * e.bytes, n * e.count};
    }
};

inline double wire_seconds(Exchanges e, int baud, double turnaround_ms = 0) {
    return exchange_wire_seconds(e.bytes, e.count, baud, turnaround_ms);
}

// Runs the registered benchmarks inside a Qt application of type App
// (QCoreApplication for the link, QApplication offscreen for windows).
// Fails (exit code 1) when a benchmark reported an error, so that a smoke
// run in the test suite fails with it.
template <class App> int run_benchmarks(int argc, char** argv) {
    App app(argc, argv);
    const bool json = wants_json(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int errors = run_counting_errors(json);
    benchmark::Shutdown();
    return errors > 0 ? 1 : 0;
}

} // namespace dpm::bench
