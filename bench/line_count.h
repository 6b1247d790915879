#pragma once
// What a benchmark's line really carried, held against what the benchmark
// counts: the exchanges its wire time rests on.

#include "bench_support.h"
#include "link/traffic_log.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dpm::bench {

// The requests sent on a line and the bytes of those requests and their
// replies, from its traffic log while it lives: the exchanges a benchmark's
// wire time counts are checked against what went out, so a retry, a frame
// more or less, or a count gone stale shows as an error, not as a ratio.
// `witness`, when given, says what the other end saw, for that error.
class LineCount {
public:
    explicit LineCount(link::TrafficLog& log, std::function<std::string()> witness = {})
        : witness_(std::move(witness)),
          connection_(QObject::connect(&log, &link::TrafficLog::recorded,
                                       [this](const link::TrafficEntry& e) { take(e); })) {}
    ~LineCount() { QObject::disconnect(connection_); }
    LineCount(const LineCount&) = delete;
    LineCount& operator=(const LineCount&) = delete;

    Exchanges carried() const { return carried_; }
    // Empty when the line carried `iterations` times `each`; otherwise what it carried instead.
    std::optional<std::string> differs(Exchanges each, std::int64_t iterations) const {
        const Exchanges expected = iterations * each;
        if (carried_.bytes == expected.bytes && carried_.count == expected.count) return {};
        const std::string what = "the line carried " + std::to_string(carried_.count) +
                                 " exchanges of " + std::to_string(carried_.bytes) +
                                 " bytes, counted " + std::to_string(expected.count) + " of " +
                                 std::to_string(expected.bytes);
        return witness_ ? what + "; " + witness_() : what;
    }

private:
    void take(const link::TrafficEntry& e) {
        if (e.kind == link::FrameKind::Request) {
            ++carried_.count;
            carried_.bytes += static_cast<long long>(e.bytes.size());
        } else if (e.kind == link::FrameKind::Reply) {
            carried_.bytes += static_cast<long long>(e.bytes.size());
        }
    }
    Exchanges carried_;
    std::function<std::string()> witness_;
    QMetaObject::Connection connection_;
};

inline double seconds_per_iteration(const QElapsedTimer& clock, const benchmark::State& st) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e9 / static_cast<double>(st.iterations());
}

// Ends a paced benchmark: counters "wire_ms" and `ratio` (the time an
// iteration took over its wire time), or an error when the line carried
// other exchanges than the benchmark counts.
inline void against_wire(benchmark::State& st, const QElapsedTimer& clock, const LineCount& line,
                         Exchanges each, int baud, const char* ratio = "x_wire",
                         double turnaround_ms = 0) {
    if (const auto wrong = line.differs(each, st.iterations()))
        return st.SkipWithError(wrong->c_str());
    const double wire_s = wire_seconds(each, baud, turnaround_ms);
    st.counters["wire_ms"] = wire_s * 1000;
    st.counters[ratio] = seconds_per_iteration(clock, st) / wire_s;
}

} // namespace dpm::bench
