#pragma once
// The time a serial line takes. A byte on the wire is ten bits (start, eight
// data, stop). The silences that cut RTU frames are counted in characters of
// eleven bits, as the serial-line standard defines them: 3.5 characters
// between frames, 1.5 at most inside one; above 19200 bit/s they are fixed
// at 1750 and 750 microseconds, as the standard fixes them, so fast lines
// do not depend on timers finer than the host has.

#include <chrono>

namespace dpm::link {

using std::chrono::nanoseconds;

constexpr int kBitsPerByte = 10;
constexpr int kBitsPerCharacter = 11;

// The wire time of `bytes` at `baud`; zero without a rate (TCP).
constexpr nanoseconds wire_time(long long bytes, int baud) {
    if (baud <= 0) return nanoseconds(0);
    return nanoseconds(bytes * kBitsPerByte * 1'000'000'000LL / baud);
}

// t3.5: the silence that ends a frame and must come before the next.
constexpr nanoseconds frame_silence(int baud) {
    if (baud <= 0) return nanoseconds(0);
    if (baud > 19200) return std::chrono::microseconds(1750);
    return nanoseconds(35LL * kBitsPerCharacter * 100'000'000LL / baud);
}

// t1.5: the longest pause between two bytes of one frame.
constexpr nanoseconds character_gap_limit(int baud) {
    if (baud <= 0) return nanoseconds(0);
    if (baud > 19200) return std::chrono::microseconds(750);
    return nanoseconds(15LL * kBitsPerCharacter * 100'000'000LL / baud);
}

static_assert(frame_silence(9600) == nanoseconds(4'010'416));
static_assert(frame_silence(19200) == nanoseconds(2'005'208));
static_assert(character_gap_limit(9600) == nanoseconds(1'718'750));

} // namespace dpm::link
