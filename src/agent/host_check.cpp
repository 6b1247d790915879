/*
 * Tries on this host what the enabled outputs need and reports the first thing that fails. The
 * MQTT files come first, then the Prometheus address; a failure returns at once, so a later fault
 * shows only when the earlier one is gone. A section that is switched off is passed over, whatever
 * its settings hold.
 */
#include "agent/host_check.h"

#include "platform/regular_file.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

namespace dpm::agent {

namespace {

QString fault(const QString& source, const char* key, const QString& what) {
    return source + QStringLiteral(": ") + QLatin1String(key) + QStringLiteral(": ") + what;
}

} // namespace

Result<void> check_host(const AgentConfig& config, const QString& source) {
    const MqttConfig& q = config.mqtt;
    if (q.enabled) {
        // The password is read as the MQTT output reads it, with its bound.
        if (!q.password_file.isEmpty())
            if (const auto read =
                    platform::read_regular_file(q.password_file, MqttConfig::kPasswordFileBytes);
                !read)
                return failed(fault(source, "mqtt.password_file",
                                    q.password_file + QStringLiteral(": ") + read.error()));
        // The TLS library opens these itself, and would wait on a FIFO.
        const struct {
            // Each path goes with its configuration key, so that the fault names the setting to
            // change.
            const char* key;
            const QString& path;
        } tls[] = {{"mqtt.tls_ca_file", q.tls_ca_file},
                   {"mqtt.tls_cert_file", q.tls_cert_file},
                   {"mqtt.tls_key_file", q.tls_key_file}};
        for (const auto& f : tls) {
            if (f.path.isEmpty()) continue;
            QFile file;
            if (const auto opened = platform::open_regular_for_reading(file, f.path); !opened)
                return failed(fault(source, f.key, f.path + QStringLiteral(": ") + opened.error()));
        }
    }
    const PrometheusConfig& p = config.prometheus;
    if (p.enabled) {
        // QHostAddress parses numeric addresses and looks up no names, so localhost has to become
        // one first.
        const QHostAddress address(
            p.host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : p.host);
        QTcpServer probe;
        // Port 0 lets the system choose a free port; the probe gives it back when it goes out of
        // scope.
        if (address.isNull() || !probe.listen(address, 0))
            return failed(fault(source, "prometheus.listen",
                                QStringLiteral("%1 is no address of this host (%2)")
                                    .arg(p.host, address.isNull() ? QStringLiteral("no address")
                                                                  : probe.errorString())));
    }
    return {};
}

} // namespace dpm::agent
