// dpm-agent: polls the meters of its configuration and publishes every poll
// to an MQTT broker and a Prometheus endpoint, as a service. SIGHUP reads
// the configuration again (a faulty one is refused and the agent goes on as
// it was); SIGTERM and SIGINT stop it cleanly ("offline" published).

#include "agent/agent.h"
#include "agent/agent_config.h"
#include "agent/gateway_advice.h"
#include "app/adapter_notices.h"
#include "app/link_wording.h"

#include "dpm_version.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace dpm;

namespace {

const QString kDefaultConfig = QStringLiteral("/etc/dpm/dpm-agent.toml");

int signal_pipe[2] = {-1, -1};

extern "C" void on_signal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signal_pipe[0], &byte, 1);
}

QString usage() {
    return QStringLiteral(
        "usage: dpm-agent [--config FILE]     run (default /etc/dpm/dpm-agent.toml)\n"
        "       dpm-agent --check-config FILE  check a configuration and stop\n"
        "       dpm-agent --version | --help\n");
}

QString summary(const agent::AgentConfig& c) {
    int meters = 0;
    for (const auto& l : c.lines)
        meters += static_cast<int>(l.meters.size());
    QString s = QStringLiteral("%1 line(s), %2 meter(s)").arg(c.lines.size()).arg(meters);
    s += c.mqtt.enabled ? QStringLiteral(", MQTT %1:%2").arg(c.mqtt.host).arg(c.mqtt.port)
                        : QStringLiteral(", no MQTT");
    s += c.prometheus.enabled
             ? QStringLiteral(", Prometheus %1:%2").arg(c.prometheus.host).arg(c.prometheus.port)
             : QStringLiteral(", no Prometheus");
    return s;
}

class Service : public QObject {
public:
    Service(QString path, QTextStream& err) : path_(std::move(path)), err_(err) {}

    void log(const QString& text) { err_ << text << Qt::endl; }

    QCoro::Task<int> run(agent::AgentConfig config) {
        if (!co_await begin(std::move(config))) co_return 1;
        while (true) {
            waiting_.reset();
            const int number = co_await waiting_;
            if (number != SIGHUP) break;
            auto again = agent::read_config(path_);
            if (!again) {
                log(QStringLiteral("reload refused, going on as before: ") + again.error());
                continue;
            }
            log(QStringLiteral("reloading: ") + summary(*again));
            co_await agent_->stop();
            agent_.reset();
            if (!co_await begin(std::move(*again))) co_return 1;
        }
        log(QStringLiteral("stopping"));
        co_await agent_->stop();
        co_return 0;
    }
    void signal_came(int number) { waiting_.set(number); }

private:
    QCoro::Task<bool> begin(agent::AgentConfig config) {
        agent_ =
            std::make_unique<agent::Agent>(std::move(config), [this](const QString& t) { log(t); });
        const auto started = co_await agent_->start();
        if (!started) {
            log(started.error());
            co_return false;
        }
        co_return true;
    }

    QString path_;
    QTextStream& err_;
    std::unique_ptr<agent::Agent> agent_;
    Pending<int> waiting_;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);

    QString path = kDefaultConfig;
    bool check_only = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << usage();
            return 0;
        }
        if (a == QLatin1String("--version")) {
            out << "dpm-agent " << DPM_VERSION << Qt::endl;
            return 0;
        }
        if ((a == QLatin1String("--config") || a == QLatin1String("--check-config")) &&
            i + 1 < args.size()) {
            check_only = check_only || a == QLatin1String("--check-config");
            path = args[++i];
            continue;
        }
        err << "dpm-agent: unknown argument " << a << "\n" << usage();
        return 2;
    }

    auto config = agent::read_config(path);
    if (!config) {
        err << config.error() << Qt::endl;
        return 2;
    }
    if (check_only) {
        out << path << ": ok, " << summary(*config) << Qt::endl;
        return 0;
    }

    // Signals reach the event loop through a socket pair.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) {
        err << "dpm-agent: no socket pair for signals" << Qt::endl;
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);

    // A gateway in the other mode is logged with the key to write; an adapter
    // setting a device does not take once, and the line is polled without it.
    const app::GatewayAdviceScope advice(agent::gateway_reason);
    const app::AdapterNotices notices([&err](const QStringList& texts) {
        for (const QString& text : texts)
            err << text << Qt::endl;
    });
    Service service(path, err);
    QSocketNotifier notifier(signal_pipe[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&service] {
        char byte = 0;
        if (::read(signal_pipe[1], &byte, 1) == 1) service.signal_came(byte);
    });
    service.log(QStringLiteral("starting: ") + summary(*config));
    int code = 1;
    QMetaObject::invokeMethod(
        &app,
        [&] {
            service.run(std::move(*config)).then([&code](int c) {
                code = c;
                QCoreApplication::exit(c);
            });
        },
        Qt::QueuedConnection);
    app.exec();
    return code;
}
