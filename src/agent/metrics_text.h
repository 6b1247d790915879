#pragma once
// The agent's state in the Prometheus text exposition format (version 0.0.4):
// each quantity a gauge in base units (counters end in _total) labelled by
// meter and phase, dpm_meter_up and dpm_meter_info per meter, and each line's
// request, failure and time-out counters from its traffic statistics.

#include "agent/meter_state.h"
#include "link/traffic_log.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace dpm::agent {

struct LineState {
    QString name;
    link::LinkStatistics statistics;
};

QByteArray metrics_text(const std::vector<MeterState>& meters, const std::vector<LineState>& lines);

// A label value with \, " and line breaks escaped.
QString label_value(const QString& text);

} // namespace dpm::agent
