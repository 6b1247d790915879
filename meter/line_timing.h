#pragma once
// The silences that cut Modbus RTU frames on a serial line, and the time a
// byte takes on the wire. A character counts 11 bits for the silences (start,
// 8 data, parity or a second stop, stop) and 10 bits for pacing (8N1). Above
// 19200 bit/s the silences stay fixed, as real meters keep them.

#include <QtGlobal>

#include <chrono>

namespace dpm::meter {

struct LineTiming {
    int baud = 9600;
    qint64 byte_ns = 0; // one byte on the wire
    qint64 t15_ns = 0;  // the longest pause allowed inside a frame
    qint64 t35_ns = 0;  // the silence that ends a frame

    static constexpr LineTiming at(int baud) {
        if (baud <= 0) baud = 9600;
        LineTiming t;
        t.baud = baud;
        t.byte_ns = 10'000'000'000LL / baud;
        t.t15_ns = baud > 19200 ? 750'000 : 3 * 11'000'000'000LL / (2LL * baud);
        t.t35_ns = baud > 19200 ? 1'750'000 : 7 * 11'000'000'000LL / (2LL * baud);
        return t;
    }
};

// The steady clock in nanoseconds: the time base of every stamp on a line.
inline qint64 steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline std::chrono::steady_clock::time_point steady_at(qint64 ns) {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

} // namespace dpm::meter
