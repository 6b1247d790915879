// Prints the time a serial line must take for a number of exchanges, as the
// benchmarks count it (exchange_wire_seconds), for the benchmark scripts:
//   wire_seconds BYTES EXCHANGES BAUD [TURNAROUND_MS]
// The figure is written in the C locale: a script reads it.

#include "bench_support.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

template <class T> bool parse(const char* text, T& out) {
    const std::string_view s(text);
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    return error == std::errc() && end == s.data() + s.size();
}

} // namespace

int main(int argc, char** argv) {
    long long bytes = 0, exchanges = 0;
    int baud = 0;
    double turnaround_ms = 0;
    if ((argc != 4 && argc != 5) || !parse(argv[1], bytes) || !parse(argv[2], exchanges) ||
        !parse(argv[3], baud) || (argc == 5 && !parse(argv[4], turnaround_ms)) || bytes < 0 ||
        exchanges < 0 || baud <= 0) {
        std::fputs("usage: wire_seconds BYTES EXCHANGES BAUD [TURNAROUND_MS]\n", stderr);
        return 2;
    }
    char out[64];
    const double seconds = dpm::bench::exchange_wire_seconds(bytes, exchanges, baud, turnaround_ms);
    const auto [end, error] = std::to_chars(out, out + sizeof out, seconds);
    std::fwrite(out, 1, static_cast<std::size_t>(end - out), stdout);
    std::fputc('\n', stdout);
    return 0;
}
