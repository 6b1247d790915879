#pragma once
// Polls made from their number, for the store's tests, its writer process,
// its fuzz seeds and its benchmark: what a record read back must hold is
// known from its seq alone. Their sizes vary (0 to 52 values, names of
// different lengths), as the meters' polls do.

#include "agent/poll_record.h"
#include "agent/quantities.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace dpm::test {

inline QString meter_for(std::uint64_t seq) {
    return QStringLiteral("meter-%1")
        .arg(seq % 37 == 0 ? QStringLiteral("über-%1").arg(seq) : QString::number(seq % 512));
}

inline qint64 time_for(std::uint64_t seq) {
    return 1'767'225'600'000 + static_cast<qint64>(seq) * 10'000 - 7; // from 2026-01-01, every 10 s
}

inline std::vector<agent::Sample> samples_for(std::uint64_t seq, std::size_t count) {
    std::vector<agent::Sample> s;
    for (std::size_t k = 0; k < count; ++k)
        s.push_back({&agent::kQuantities[k % 13], static_cast<int>(k / 13),
                     static_cast<double>(seq) * 0.5 + static_cast<double>(k) * 1e-3 - 230.0});
    return s;
}

// Most polls carry all 52 values; every seventh fewer, some none.
inline std::vector<agent::Sample> samples_for(std::uint64_t seq) {
    return samples_for(seq, seq % 7 == 0 ? seq % 53 : 52);
}

inline bool same_samples(const std::vector<agent::Sample>& a, const std::vector<agent::Sample>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].quantity != b[k].quantity || a[k].block != b[k].block || a[k].value != b[k].value)
            return false;
    return true;
}

// The record is the poll made for its seq.
inline bool is_poll_for(const agent::PollRecord& r) {
    return r.time_ms == time_for(r.seq) && r.meter == meter_for(r.seq) &&
           same_samples(r.samples, samples_for(r.seq));
}

} // namespace dpm::test
