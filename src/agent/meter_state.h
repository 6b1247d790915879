#pragma once
// What the agent knows of one meter: who it is (its name in topics and
// labels, its line and address, its identification), which the MQTT output
// announces, and how it does (up, polls, the samples of its last poll),
// which the Prometheus text shows with it.

#include "agent/quantities.h"
#include "link/link_settings.h"

#include <QString>

#include <vector>

namespace dpm::agent {

struct MeterIdentity {
    QString name;
    QString line;
    link::DeviceAddress address;
    QString model, software, hardware; // empty when not read
};

struct MeterState {
    MeterIdentity identity;
    bool up = false;
    long long polls = 0;          // good polls since the start
    long long counter_resets = 0; // energy counters found lower and confirmed (a reset meter)
    std::vector<Sample> samples;  // of its last good poll
};

} // namespace dpm::agent
