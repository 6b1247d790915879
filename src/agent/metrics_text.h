#pragma once
// The agent's state in the Prometheus text exposition format (version 0.0.4):
// each quantity a gauge in base units (counters end in _total) labelled by
// meter and phase, dpm_meter_up and dpm_meter_info per meter, and each line's
// request, failure and time-out counters from its traffic statistics.

#include "agent/quantities.h"
#include "link/traffic_log.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace dpm::agent {

struct MeterState {
    QString name, line;
    int address = 0;
    bool up = false;
    long long polls = 0;         // good polls since the start
    std::vector<Sample> samples; // of its last good poll
    QString model, software, hardware;
};

struct LineState {
    QString name;
    link::LinkStatistics statistics;
};

QByteArray metrics_text(const std::vector<MeterState>& meters, const std::vector<LineState>& lines);

// A label value with \, " and line breaks escaped.
QString label_value(const QString& text);

} // namespace dpm::agent
