/*
 * Turns polls into line protocol text by appending to a caller's buffer, so that many records
 * share one body. append_lines() makes one pass over the samples for each phase block and writes a
 * line where a block has a usable value. The numbers go through std::to_chars, which knows no
 * locale.
 */
#include "agent/line_protocol.h"

#include <array>
#include <charconv>
#include <cmath>

namespace dpm::agent {

namespace {

// The shortest text that reads back as the same double; the C locale's form always.
void append_number(QByteArray& out, double v) {
    // A double's shortest form takes at most 24 characters, as in -1.7976931348623157e+308, so the
    // conversion cannot run out of room.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, v);
    out.append(text, written.ptr - text);
}

void append_integer(QByteArray& out, qint64 v) {
    char text[24];
    const auto written = std::to_chars(text, text + sizeof text, v);
    out.append(text, written.ptr - text);
}

} // namespace

QByteArray tag_text(const QString& text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ',' || c == '=' || c == ' ') {
            out += '\\';
            out += c;
        } else if (c == '\\' || u < 0x20 || u == 0x7f) {
            out += '_';
        } else {
            out += c;
        }
    }
    return out;
}

void append_lines(QByteArray& out, const PollRecord& record, QByteArrayView measurement) {
    const QByteArray meter = tag_text(record.meter);
    for (int block = 0; block < static_cast<int>(kPhases.size()); ++block) {
        // The line's head is held back until a sample qualifies, so a block without one leaves no
        // trace in the buffer.
        bool first = true;
        for (const Sample& s : record.samples) {
            // The samples may come in any order of blocks. NaN and infinity are left out, as the
            // protocol has no field value for them.
            if (s.block != block || !s.quantity || !std::isfinite(s.value)) continue;
            if (first) {
                out.append(measurement);
                out += ",meter=";
                out += meter;
                out += ",phase=";
                out += kPhases[static_cast<std::size_t>(block)];
                out += ' ';
                first = false;
            } else {
                out += ',';
            }
            out += s.quantity->key;
            out += '=';
            append_number(out, s.value);
        }
        if (first) continue; // a line needs at least one field
        out += ' ';
        append_integer(out, record.time_ms);
        out += '\n';
    }
}

QByteArray lines(const std::vector<PollRecord>& records, QByteArrayView measurement) {
    QByteArray out;
    for (const PollRecord& r : records)
        append_lines(out, r, measurement);
    return out;
}

} // namespace dpm::agent
