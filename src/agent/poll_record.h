#pragma once
// One good poll of one meter as the agent keeps it between polling and its
// outputs: the meter's name, the poll's own time and the published quantities.
// The store numbers records in the order they were appended.

#include "agent/quantities.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace dpm::agent {

struct PollRecord {
    std::uint64_t seq = 0; // given by the store, rising by one from record to record
    qint64 time_ms = 0;    // when the poll was read, milliseconds since 1970 UTC
    QString meter;         // the meter's name in topics and labels
    std::vector<Sample> samples;
};

} // namespace dpm::agent
