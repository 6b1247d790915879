#pragma once
// The agent's state in the Prometheus text exposition format (version 0.0.4):
// each quantity a gauge in base units (counters end in _total) labelled by
// meter and phase, dpm_meter_up and dpm_meter_info per meter, and each line's
// request, failure and time-out counters from its traffic statistics, and
// the disk store's figures.

#include "agent/meter_state.h"
#include "link/traffic_log.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace dpm::agent {

struct LineState {
    QString name;
    link::LinkStatistics statistics;
};

// The store between polling and the outputs, when there is one.
struct StoreState {
    std::uint64_t dropped = 0; // polls dropped at the cap before every output took them
    std::uint64_t lost = 0;    // polls lost to a spoilt record on the disk
    qint64 bytes = 0;          // the store's size on disk
    std::uint64_t pending = 0; // polls appended that an output has not taken yet
};

QByteArray metrics_text(const std::vector<MeterState>& meters, const std::vector<LineState>& lines,
                        const std::optional<StoreState>& store = std::nullopt);

// A label value with \, " and line breaks escaped.
QString label_value(const QString& text);

} // namespace dpm::agent
