// dpm-agent: polls the meters of its configuration and publishes every poll
// to an MQTT broker and a Prometheus endpoint, as a service. SIGHUP reads
// the configuration again: a faulty one is refused and the agent goes on as
// it was, and one whose agent cannot start brings the agent of the
// configuration before back. SIGTERM and SIGINT stop it cleanly ("offline"
// published).

#include "agent/agent.h"
#include "agent/agent_config.h"
#include "agent/gateway_advice.h"
#include "agent/host_check.h"
#include "app/adapter_notices.h"
#include "app/link_wording.h"
#include "platform/service_notify.h"

#include "dpm_version.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace dpm;

namespace {

const QString kDefaultConfig = QStringLiteral("/etc/dpm/dpm-agent.toml");
// Between two tries to bring an agent back when none could start.
constexpr int kRetryMs = 5000;

int signal_pipe[2] = {-1, -1};
// While nothing runs that a stop must end cleanly (before the event loop,
// while a file is read), SIGTERM and SIGINT end the process at once, so a
// file that blocks cannot keep it from stopping.
volatile std::sig_atomic_t quit_at_once = 1;
volatile std::sig_atomic_t quit_code = 0;
bool signals_caught = false;

extern "C" void on_signal(int number) {
    if (number != SIGHUP && quit_at_once) ::_exit(quit_code);
    const char byte = static_cast<char>(number);
    // Non-blocking: signals beyond what the pair holds are dropped, never waited on.
    [[maybe_unused]] const auto written = ::write(signal_pipe[0], &byte, 1);
}

// First thing of all, before main() and the program's other static
// objects: a SIGHUP that comes while the program is still starting
// (systemd's reload right after its start) is kept for the loop, not taken
// as the default's "end the process". Only the dynamic loader's work comes
// before (a few ms): a service manager sends no reload before the program
// says it is ready (Type=notify).
bool catch_signals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signal_pipe) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        if (sigaction(number, &action, nullptr) != 0) return false;
    return true;
}

[[gnu::constructor(101)]] void catch_signals_first() {
    signals_caught = catch_signals();
}

// A synchronous stretch during which SIGTERM ends the process at once.
class QuitAtOnce {
public:
    QuitAtOnce() : before_(quit_at_once) { quit_at_once = 1; }
    ~QuitAtOnce() { quit_at_once = before_; }
    QuitAtOnce(const QuitAtOnce&) = delete;
    QuitAtOnce& operator=(const QuitAtOnce&) = delete;

private:
    std::sig_atomic_t before_;
};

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
    s += c.mqtt.enabled ? QStringLiteral(", MQTT ") + app::host_port_text(c.mqtt.host, c.mqtt.port)
                        : QStringLiteral(", no MQTT");
    s += c.prometheus.enabled ? QStringLiteral(", Prometheus ") +
                                    app::host_port_text(c.prometheus.host, c.prometheus.port)
                              : QStringLiteral(", no Prometheus");
    if (c.influx.enabled) s += QStringLiteral(", database ") + c.influx.url;
    if (c.store.enabled && (c.mqtt.enabled || c.influx.enabled))
        s += QStringLiteral(", store %1 (at most %2 MiB)")
                 .arg(c.store.folder.isEmpty() ? QStringLiteral("in the state folder")
                                               : c.store.folder)
                 .arg(c.store.cap_bytes >> 20);
    return s;
}

// The configuration file read and checked against this host, as at
// --check-config: what it finds, a reload finds before the running agent goes.
Result<agent::AgentConfig> read_and_check(const QString& path) {
    const QuitAtOnce reading;
    auto config = agent::read_config(path);
    if (!config) return config;
    if (auto host = agent::check_host(*config, path); !host) return failed(host.error());
    return config;
}

class Service : public QObject {
public:
    Service(QString path, QTextStream& err) : path_(std::move(path)), err_(err) {}

    void log(const QString& text) { err_ << text << Qt::endl; }

    QCoro::Task<int> run(agent::AgentConfig config) {
        if (!co_await begin(config)) co_return 1;
        running_ = std::move(config);
        // Started: the endpoint listens, the lines are polled.
        platform::notify_service_manager("READY=1");
        while (true) {
            // No agent up (a reload's and then the way back's start failed):
            // the running configuration's is tried again now and then.
            const int wait_ms = agent_ ? -1 : kRetryMs;
            const int number = co_await next_signal(wait_ms);
            if (number == SIGHUP)
                co_await reload();
            else if (number != 0)
                break;
            if (!agent_) {
                const bool up = co_await begin(running_);
                if (!up)
                    log(QStringLiteral("no agent runs; trying again in %1 s").arg(kRetryMs / 1000));
            }
        }
        log(QStringLiteral("stopping"));
        platform::notify_service_manager("STOPPING=1");
        co_await end();
        co_return 0;
    }
    void signal_came(int number) {
        signals_.push_back(number);
        arrived_.set(true);
    }

private:
    QCoro::Task<bool> begin(const agent::AgentConfig& config) {
        agent_ = std::make_unique<agent::Agent>(config, [this](const QString& t) { log(t); });
        const auto started = co_await agent_->start();
        if (started) co_return true;
        log(started.error());
        co_await end();
        co_return false;
    }
    QCoro::Task<> end() {
        if (!agent_) co_return;
        co_await agent_->stop();
        agent_.reset();
    }
    // The file read and checked before the running agent changes; the agent
    // as the new configuration says, as it was when that cannot be made, or
    // none when it failed halfway (the caller brings the one before back).
    QCoro::Task<> reload() {
        auto again = read_and_check(path_);
        if (!again) {
            log(QStringLiteral("reload refused, going on as before: ") + again.error());
            co_return;
        }
        log(QStringLiteral("reloading: ") + summary(*again));
        // The agent makes what the new configuration needs before it lets
        // anything of the running one go; outputs that stay are kept.
        const auto reloaded = co_await agent_->reload(*again);
        if (reloaded) {
            running_ = std::move(*again);
            co_return;
        }
        log(reloaded.error());
        if (!agent_->polls_lines()) {
            // What the file asks cannot run here (a port taken meanwhile) and
            // the lines were let go already: the agent as it was, rather than none.
            log(QStringLiteral("reload failed, going back to the configuration before: ") +
                summary(running_));
            co_await end();
            co_return;
        }
        log(QStringLiteral("reload refused, going on as before"));
    }
    // The next signal, or 0 after `timeout_ms` (when given). SIGTERM and
    // SIGINT go before SIGHUP; several SIGHUPs waiting are one reload.
    QCoro::Task<int> next_signal(int timeout_ms = -1) {
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, this, [this] { arrived_.set(false); });
        if (timeout_ms >= 0) limit.start(timeout_ms);
        while (signals_.empty()) {
            arrived_.reset();
            const bool came = co_await arrived_;
            if (!came) co_return 0;
        }
        int number = SIGHUP;
        for (const int n : signals_)
            if (n != SIGHUP) number = n;
        signals_.clear();
        co_return number;
    }

    QString path_;
    QTextStream& err_;
    std::unique_ptr<agent::Agent> agent_;
    agent::AgentConfig running_;
    std::deque<int> signals_;
    Pending<bool> arrived_;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!signals_caught) {
        err << "dpm-agent: the signals cannot be caught" << Qt::endl;
        return 1;
    }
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
    // A check cut short passes nothing (systemd's reload goes on only after a pass).
    if (check_only) quit_code = 1;

    auto config = read_and_check(path);
    if (!config) {
        err << config.error() << Qt::endl;
        return 2;
    }
    if (check_only) {
        out << path << ": ok, " << summary(*config) << Qt::endl;
        return 0;
    }

    // A gateway in the other mode is logged with the key to write; an adapter
    // setting a device does not take once, and the line is polled without it.
    const app::GatewayAdviceScope advice(agent::gateway_reason);
    const app::AdapterNotices notices([&err](const QStringList& texts) {
        for (const QString& text : texts)
            err << text << Qt::endl;
    });
    Service service(path, err);
    // Signals that came before are waiting in the pair, read once the loop runs.
    QSocketNotifier notifier(signal_pipe[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&service] {
        char byte = 0;
        while (::read(signal_pipe[1], &byte, 1) == 1)
            service.signal_came(byte);
    });
    service.log(QStringLiteral("starting: ") + summary(*config));
    int code = 1;
    QMetaObject::invokeMethod(
        &app,
        [&] {
            quit_at_once = 0;
            service.run(std::move(*config)).then([&code](int c) {
                code = c;
                QCoreApplication::exit(c);
            });
        },
        Qt::QueuedConnection);
    app.exec();
    return code;
}
