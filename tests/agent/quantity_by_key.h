#pragma once
// A published quantity by its payload key ("voltage", "energy"), for tests
// that build samples by name.

#include "agent/quantities.h"

#include <string_view>

namespace dpm::test {

inline const agent::Quantity* quantity(std::string_view key) {
    for (const agent::Quantity& q : agent::kQuantities)
        if (key == q.key) return &q;
    return nullptr;
}

} // namespace dpm::test
