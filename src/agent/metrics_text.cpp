/*
 * Turns snapshots of the meters, the lines and, when there is one, the store into one page of
 * metrics text. metrics_text builds a single string family by family: a header first, then the
 * samples of that family, so the loops over meters and lines run once per metric. Names and
 * identification texts go through label_value before they stand between quotes. Nothing is kept
 * between calls.
 */
#include "agent/metrics_text.h"

#include <charconv>

namespace dpm::agent {

namespace {

// Prometheus reads numbers in the C locale's form, whatever the process's.
QString number(double v) {
    // Ten significant digits with sign, point and exponent take at most 17 characters, so the
    // buffer holds any double. The result has no terminating null, hence the length taken from
    // written.ptr. 231.26220703125 becomes 231.262207, and 12345678901 is rounded to
    // 1.23456789e+10.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 10);
    return QString::fromLatin1(text, written.ptr - text);
}

void family(QString& out, const char* name, const char* type, const char* help) {
    // One arg call with all three texts fills the places in a single pass, so a percent sign in
    // the help text is not taken for a place. %1 stands twice and gets the name both times.
    out += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
               .arg(QLatin1String(name), QLatin1String(help), QLatin1String(type));
}

} // namespace

QString label_value(const QString& text) {
    QString v;
    for (const QChar c : text) {
        if (c == u'\\')
            v += QStringLiteral("\\\\");
        else if (c == u'"')
            v += QStringLiteral("\\\"");
        else if (c == u'\n')
            v += QStringLiteral("\\n");
        else
            v += c;
    }
    return v;
}

QByteArray metrics_text(const std::vector<MeterState>& meters, const std::vector<LineState>& lines,
                        const std::optional<StoreState>& store) {
    QString out;
    family(out, "dpm_meter_up", "gauge", "Whether the meter answered its last poll.");
    // A meter that does not answer keeps its line here, with the value 0.
    for (const MeterState& m : meters)
        out += QStringLiteral("dpm_meter_up{meter=\"%1\",line=\"%2\",address=\"%3\"} %4\n")
                   .arg(label_value(m.identity.name), label_value(m.identity.line))
                   .arg(m.identity.address.value())
                   .arg(m.up ? 1 : 0);
    family(out, "dpm_meter_polls_total", "counter", "Polls that read all four blocks.");
    for (const MeterState& m : meters)
        out += QStringLiteral("dpm_meter_polls_total{meter=\"%1\"} %2\n")
                   .arg(label_value(m.identity.name))
                   .arg(m.polls);
    family(out, "dpm_meter_info", "gauge", "The meter's identification.");
    // The value is a constant 1: the information is in the labels, and an identification not known
    // is an empty label.
    for (const MeterState& m : meters)
        out += QStringLiteral("dpm_meter_info{meter=\"%1\",model=\"%2\",software=\"%3\","
                              "hardware=\"%4\"} 1\n")
                   .arg(label_value(m.identity.name), label_value(m.identity.model),
                        label_value(m.identity.software), label_value(m.identity.hardware));
    // The format wants all lines of a metric in one group, so the samples of every meter are
    // searched again for each quantity. A sample matches by the address of its quantity, so it
    // must point into kQuantities itself; a copy of the entry would be left out. A quantity
    // without samples still gets its header.
    for (const Quantity& q : kQuantities) {
        family(out, q.metric, q.counter ? "counter" : "gauge", q.help);
        for (const MeterState& m : meters)
            for (const Sample& s : m.samples)
                if (s.quantity == &q)
                    out += QStringLiteral("%1{meter=\"%2\",phase=\"%3\"} %4\n")
                               .arg(QLatin1String(q.metric), label_value(m.identity.name),
                                    QLatin1String(kPhases[static_cast<std::size_t>(s.block)]),
                                    number(s.value * q.metric_scale));
    }
    // The lambdas capture nothing and so convert to plain function pointers, which lets one table
    // read both data members and the computed failures(). A further line counter needs one more
    // row.
    const struct {
        const char* name;
        const char* help;
        int (*value)(const link::LinkStatistics&);
    } counters[] = {
        {"dpm_line_requests_total", "Requests sent on the line.",
         [](const link::LinkStatistics& s) { return s.requests; }},
        {"dpm_line_failures_total",
         "Requests without a good reply (time-out, CRC, exception, link).",
         [](const link::LinkStatistics& s) { return s.failures(); }},
        {"dpm_line_timeouts_total", "Requests nobody answered.",
         [](const link::LinkStatistics& s) { return s.timeouts; }},
        {"dpm_line_stray_frames_total",
         "Frames or bytes dropped because they answer no request (late replies, noise).",
         [](const link::LinkStatistics& s) { return s.strays; }},
    };
    for (const auto& c : counters) {
        family(out, c.name, "counter", c.help);
        for (const LineState& l : lines)
            out += QStringLiteral("%1{line=\"%2\"} %3\n")
                       .arg(QLatin1String(c.name), label_value(l.name))
                       .arg(c.value(l.statistics));
    }
    family(
        out, "dpm_energy_resets_total", "counter",
        "Energy counters read lower than before and confirmed over several polls (a meter reset).");
    for (const MeterState& m : meters)
        out += QStringLiteral("dpm_energy_resets_total{meter=\"%1\"} %2\n")
                   .arg(label_value(m.identity.name))
                   .arg(m.counter_resets);
    // Without a store its families are absent, which a reader can tell from a store whose figures
    // are 0.
    if (store) {
        family(out, "dpm_store_dropped_total", "counter",
               "Polls dropped from the disk store at its cap before every output took them.");
        out += QStringLiteral("dpm_store_dropped_total %1\n").arg(store->dropped);
        family(out, "dpm_store_lost_total", "counter",
               "Polls lost to a spoilt record in the disk store.");
        out += QStringLiteral("dpm_store_lost_total %1\n").arg(store->lost);
        family(out, "dpm_store_bytes", "gauge", "The disk store's size.");
        out += QStringLiteral("dpm_store_bytes %1\n").arg(store->bytes);
        family(out, "dpm_store_pending_polls", "gauge",
               "Polls in the disk store that an output has not taken yet.");
        out += QStringLiteral("dpm_store_pending_polls %1\n").arg(store->pending);
    }
    return out.toUtf8();
}

} // namespace dpm::agent
