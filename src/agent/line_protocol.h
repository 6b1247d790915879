#pragma once
// Polls as the time-series line protocol that InfluxDB 1.x and 2.x and
// VictoriaMetrics take on /write: one line per meter and block per poll,
//   dpm,meter=feeder-1,phase=a voltage=231.4,current=5.02,energy=1234.5 1767225600000
// tagged by meter and phase, the quantities' keys as fields, the poll's own
// time in milliseconds (written with precision=ms). Every field is a float,
// counters too: a server refuses a field whose type changes, so "13" is
// never sent as the integer 13i. Numbers are in the C locale's form.

#include "agent/poll_record.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace dpm::agent {

// Appends the record's lines (none for a record without samples). The
// measurement is a plain name (letters, digits, _), as the configuration has it.
void append_lines(QByteArray& out, const PollRecord& record, QByteArrayView measurement = "dpm");

QByteArray lines(const std::vector<PollRecord>& records, QByteArrayView measurement = "dpm");

// A tag value (or key) as a line carries it: comma, equals sign and blank
// escaped with a backslash. A backslash, which one server keeps and another
// takes as an escape, and control characters, which would end the line,
// become '_'. Meter names never hold them (the configuration refuses them).
QByteArray tag_text(const QString& text);

} // namespace dpm::agent
