#pragma once
// The line's timing as the virtual meter's receiver counts it, in
// nanoseconds of the steady clock: the same silences the engine keeps
// (link/line_timing.h), at the rate the line runs.

#include "link/line_timing.h"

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
        t.byte_ns = dpm::link::wire_time(1, baud).count();
        t.t15_ns = dpm::link::character_gap_limit(baud).count();
        t.t35_ns = dpm::link::frame_silence(baud).count();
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
