#pragma once
// The benchmark report as the library prints it (console, or JSON with
// --benchmark_format=json), counting the runs that ended in an error, so a
// benchmark program can exit with a failure when one of its benchmarks
// could not measure (a meter that did not start, a read that failed).
// Passing our own reporter sets aside the library's choice from the flags:
// colour follows whether stdout is a terminal, as the library's default does.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string_view>
#include <vector>

namespace dpm::bench {

template <class Report> class ErrorCounting : public Report {
public:
    using Report::Report;
    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
        for (const auto& run : runs)
            errors_ += run.error_occurred ? 1 : 0;
        Report::ReportRuns(runs);
    }
    int errors() const { return errors_; }

private:
    int errors_ = 0;
};

// Runs the benchmarks Initialize() left selected: the number of runs with an error.
inline int run_counting_errors(bool json) {
    if (json) {
        ErrorCounting<benchmark::JSONReporter> report;
        benchmark::RunSpecifiedBenchmarks(&report);
        return report.errors();
    }
    ErrorCounting<benchmark::ConsoleReporter> report(isatty(STDOUT_FILENO)
                                                         ? benchmark::ConsoleReporter::OO_Color
                                                         : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&report);
    return report.errors();
}

// Whether the command line asks for JSON (read before Initialize() takes the flag out).
inline bool wants_json(int argc, char** argv) {
    for (int k = 1; k < argc; ++k)
        if (std::string_view(argv[k]) == "--benchmark_format=json") return true;
    return false;
}

} // namespace dpm::bench
