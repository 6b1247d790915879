#pragma once
// A full record with varied values, for the benchmarks that fill the records
// window or table without a download.

#include "records/record_layout.h"

namespace dpm::bench {

inline records::Record full_record(int n) {
    records::Record r;
    r.full = true;
    for (auto& phase : r.phases) {
        phase.resize(records::kFullQuantities);
        for (int i = 0; i < records::kFullQuantities; ++i)
            phase[static_cast<std::size_t>(i)] =
                230.0f + static_cast<float>((n * 7 + i) % 1000) / 7;
    }
    for (int i = 0; i < records::kCoreQuantities; ++i)
        r.total[static_cast<std::size_t>(i)] = 1000.0f + static_cast<float>(n % 97 + i);
    return r;
}

} // namespace dpm::bench
