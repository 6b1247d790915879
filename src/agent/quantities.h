#pragma once
// What the agent publishes of a poll: for each block (phases A, B, C and
// the total) the quantities worth a sensor, with their names in payloads and
// metrics, their units and how Home Assistant and Prometheus class them.
// MQTT carries the meter's own units (Wh for energy, % for THD); Prometheus
// its base units (joules, ratios), as its conventions ask.

#include "link/engine.h"

#include <QString>

#include <array>
#include <vector>

namespace dpm::agent {

struct Quantity {
    int value;                // index into a block's 26 values
    const char* key;          // payload key before the phase: "voltage" -> "voltage_a"
    const char* caption;      // the sensor's name in Home Assistant
    const char* unit;         // of the payload value ("" for none)
    const char* device_class; // Home Assistant's ("" for none)
    bool counter;             // an energy counter: state_class total_increasing, a _total metric
    const char* metric;       // Prometheus name
    double metric_scale;      // payload value times this is the metric's value
    const char* help;
};

extern const std::array<Quantity, 13> kQuantities;

// The blocks' phase labels, in block order: "a", "b", "c", "total".
extern const std::array<const char*, 4> kPhases;

struct Sample {
    const Quantity* quantity;
    int block; // 0..3
    double value;
    QString key() const; // "voltage_a"
};

// Every quantity of the four blocks of one poll; a value the meter sent as
// no number (NaN, infinity) is left out.
std::vector<Sample> samples(const std::array<link::Values, 4>& blocks);

} // namespace dpm::agent
