#pragma once
// The test suite runs every benchmark program once briefly (DPM_BENCH_SMOKE
// set): that it works, not how fast. A minimum time or iteration count set
// in code wins over the command line, so the registrations ask here, as
// Apply(dpm::bench::min_time<3>) in place of MinTime(3).

#include <QtGlobal>
#include <benchmark/benchmark.h>

namespace dpm::bench {

inline bool smoke_run() {
    return qEnvironmentVariableIsSet("DPM_BENCH_SMOKE");
}

// For Apply(): runs for at least `Seconds`; one iteration in a smoke run.
template <int Seconds> void min_time(benchmark::internal::Benchmark* b) {
    if (smoke_run())
        b->Iterations(1);
    else
        b->MinTime(Seconds);
}

// For Apply(): `N` iterations, `Repetitions` times; `Smoke` iterations in a
// smoke run (three by default: one exchange after another is what a strict
// meter may refuse; one for iterations of many exchanges).
template <int N, int Repetitions = 1, int Smoke = 3>
void iterations(benchmark::internal::Benchmark* b) {
    if (smoke_run()) {
        b->Iterations(N < Smoke ? N : Smoke);
        return;
    }
    b->Iterations(N);
    if (Repetitions > 1) b->Repetitions(Repetitions);
}

} // namespace dpm::bench
