// The agent's configuration from any bytes, read as the agent reads its
// file: it is refused with a reason naming the file, or what it yields is
// within the bounds the agent relies on.

#include "agent/agent_config.h"
#include "fuzz_support.h"

#include <QRegularExpression>

#include <set>

using namespace dpm;

// libFuzzer calls this once, before the first input. The application start_qt builds is static, so
// it serves every input that follows.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_qt(argc, argv);
    return 0;
}

// A refusal ends the run after its prefix is checked. An accepted configuration is walked from the
// agent's name through its lines and their meters to the MQTT and metrics settings. fuzz::require
// aborts at the first broken property, so 0 is returned whether the text was refused or accepted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto read = agent::parse_config(text, QStringLiteral("fuzz.toml"));
    if (!read) {
        fuzz::require(read.error().startsWith(QLatin1String("fuzz.toml:")),
                      "a refusal names the file");
        return 0;
    }
    const agent::AgentConfig& c = *read;
    // Static, so the pattern is compiled once and not for every input. It admits no '/', '+' or
    // '#', so a name can stand as one level of a topic.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    fuzz::require(name.match(c.name).hasMatch(), "the agent's name is fit for topics");
    fuzz::require(!c.lines.empty(), "there is a line to poll");
    // Both sets span all lines, while `addresses` below starts empty for each line: address 17 may
    // occur on two lines, but a meter's name may not.
    std::set<QString> meters, links;
    for (const agent::LineConfig& l : c.lines) {
        fuzz::require(links.insert(l.name()).second, "each line once");
        fuzz::require(!l.meters.empty(), "each line has a meter");
        fuzz::require(l.interval_ms >= 100 && l.interval_ms <= 3600 * 1000, "the line's interval");
        fuzz::require(l.timeout_ms >= 10 && l.timeout_ms <= 10000, "the line's time-out");
        // The conditional binds more loosely than && and ||, so a TCP link needs both port and
        // host, and any other link a device path starting with '/' or '.'.
        fuzz::require(l.link.tcp() ? l.link.port > 0 && !l.link.host.isEmpty()
                                   : l.link.device.startsWith(QLatin1Char('/')) ||
                                         l.link.device.startsWith(QLatin1Char('.')),
                      "a gateway has a host and port, a serial line a path");
        std::set<int> addresses;
        for (const agent::MeterConfig& m : l.meters) {
            fuzz::require(m.address.value() >= 1 && m.address.value() <= 247, "a meter's address");
            fuzz::require(addresses.insert(m.address.value()).second, "an address once on a line");
            fuzz::require(name.match(m.name).hasMatch(), "a meter's name is fit for topics");
            fuzz::require(meters.insert(m.name).second, "a meter's name once");
            // A meter without an interval of its own passes. On a line polled every 1000 ms, a
            // meter set to 1000 passes and one set to 500 is a finding.
            fuzz::require(!m.interval_ms || *m.interval_ms >= l.interval_ms,
                          "a meter is polled no more often than its line");
        }
    }
    if (c.mqtt.enabled) {
        // '#' and '+' are MQTT's wildcards and may not stand in a topic published to, and neither
        // may a NUL. Topics starting with '$' are kept for the broker's use.
        const auto allowed = [](const QString& topic) {
            return !topic.isEmpty() && !topic.contains(QLatin1Char('#')) &&
                   !topic.contains(QLatin1Char('+')) && !topic.startsWith(QLatin1Char('$')) &&
                   !topic.startsWith(QLatin1Char('/')) && !topic.endsWith(QLatin1Char('/')) &&
                   !topic.contains(QChar(0));
        };
        fuzz::require(allowed(c.mqtt.base_topic), "the base topic is one MQTT allows");
        // The discovery prefix may be empty, unlike the base topic.
        fuzz::require(c.mqtt.discovery_prefix.isEmpty() || allowed(c.mqtt.discovery_prefix),
                      "the discovery prefix is one MQTT allows");
        fuzz::require(c.mqtt.port >= 1 && c.mqtt.port <= 65535, "the broker's port");
    }
    fuzz::require(!c.prometheus.enabled || c.prometheus.port > 0, "the endpoint's port");
    return 0;
}
