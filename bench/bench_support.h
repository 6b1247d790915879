#pragma once
// What the benchmarks share: a prompt nobody answers (OK to questions that
// let the work go on, Cancel to retries) and the resident memory.

#include "platform/prompt.h"

#include <fstream>
#include <string>

namespace dpm::bench {

class QuietPrompt : public platform::Prompt {
public:
    void message(const QString&, const QString&) override {}
    bool ok_cancel(const QString&, const QString&) override { return true; }
    bool retry_cancel(const QString&, const QString&) override { return false; }
    std::optional<QString> save_file(const platform::SaveRequest&) override { return {}; }
};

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
