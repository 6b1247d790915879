#pragma once
// What the benchmarks share: a prompt nobody answers (OK to questions that
// let the work go on, Cancel to retries), waiting for a coroutine or a job
// from the benchmark's loop, and the resident memory.

#include "platform/job.h"
#include "platform/prompt.h"
#include "support/await.h"

#include <QCoreApplication>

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

} // namespace dpm::bench

#include <benchmark/benchmark.h>

namespace dpm::bench {

// Runs the registered benchmarks inside a Qt application of type App
// (QCoreApplication for the link, QApplication offscreen for windows).
template <class App> int run_benchmarks(int argc, char** argv) {
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace dpm::bench
