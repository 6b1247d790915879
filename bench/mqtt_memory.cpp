// Memory of the MQTT output when the broker takes connections and never
// answers: a batch of 32 full states (1.4 kB each) offered every 100 ms, as
// the store's forwarder would, for SECONDS, against three peers, each in a
// process of its own:
//   library  libmosquitto alone publishing each batch to a plain listening
//            socket that never answers (what the agent did before: the library
//            queues every message for the connection to come)
//   silent   the MQTT output against the same kind of listener
//   paused   the MQTT output against a real mosquitto, stopped (SIGSTOP) once
//            the output is connected: TCP still takes bytes, nothing answers
// Prints the resident memory ten times over each run and the most messages
// the output had handed to the library and not seen acknowledged. Exits with
// 1 when a peer could not be set up or the output held more than one batch.
// Usage: mqtt_memory [SECONDS]   (default 60; the test suite's smoke run takes 2)

#include "agent/mqtt_messages.h"
#include "agent/mqtt_output.h"
#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <mosquitto.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pwd.h>
#include <unistd.h>

using namespace dpm;
using namespace std::chrono_literals;

namespace {

constexpr int kBatch = 32;
constexpr auto kEvery = 100ms;
constexpr int kSamples = 10;

std::vector<agent::PollRecord> batch(int round) {
    std::vector<agent::PollRecord> records;
    for (int i = 0; i < kBatch; ++i) {
        agent::PollRecord r{0, 1767323045678 + round * 100 + i, QStringLiteral("m%1").arg(i), {}};
        for (int b = 0; b < 4; ++b)
            for (const agent::Quantity& q : agent::kQuantities)
                r.samples.push_back({&q, b, 231.2622 + q.value + b + round});
        records.push_back(std::move(r));
    }
    return records;
}

// Takes connections, keeps them open and reads nothing.
class SilentPeer {
public:
    bool listen() {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                s->setParent(&server_);
        });
        return server_.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
};

struct Run {
    std::vector<long> rss_kib;
    int most_in_flight = 0;
    long long handed = 0; // messages the library took
};

// Offers a batch every 100 ms for `seconds` (a delivery under way at the end
// is awaited); `offer` hands one batch over. The memory is sampled on a timer
// of its own, also while a delivery waits.
template <class Offer> QCoro::Task<Run> offer_for(double seconds, Offer offer) {
    Run run;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&run, &sampler] {
        run.rss_kib.push_back(bench::resident_kib());
        if (run.rss_kib.size() > kSamples) sampler.stop();
    });
    run.rss_kib.push_back(bench::resident_kib());
    sampler.start(static_cast<int>(seconds * 1000 / kSamples));
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
        co_await offer(round, run);
        co_await QCoro::sleepFor(kEvery);
    }
    sampler.stop();
    if (run.rss_kib.size() <= kSamples) run.rss_kib.push_back(bench::resident_kib());
    co_return run;
}

QCoro::Task<Run> library_alone(double seconds, quint16 port) {
    mosquitto_lib_init();
    mosquitto* client = mosquitto_new("bench-library", true, nullptr);
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_loop_start(client);
    mosquitto_connect_async(client, "127.0.0.1", port, 30);
    Run run = co_await offer_for(seconds, [client](int round, Run& r) -> QCoro::Task<> {
        for (const agent::PollRecord& record : batch(round)) {
            const QByteArray topic = QByteArray("dpm/") + record.meter.toUtf8() + "/state";
            const QByteArray payload = agent::state_payload(record);
            if (mosquitto_publish(client, nullptr, topic.constData(),
                                  static_cast<int>(payload.size()), payload.constData(), 1,
                                  false) == MOSQ_ERR_SUCCESS)
                ++r.handed;
        }
        co_return;
    });
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, true);
    mosquitto_destroy(client);
    co_return run;
}

QCoro::Task<Run> through_output(double seconds, agent::MqttOutput& out) {
    co_return co_await offer_for(seconds, [&out](int round, Run& r) -> QCoro::Task<> {
        const bool taken = co_await out.deliver(batch(round));
        if (taken) r.handed += kBatch;
        r.most_in_flight = std::max(r.most_in_flight, out.messages_in_flight());
    });
}

QCoro::Task<bool> connected_within(agent::MqttOutput& out, int ms) {
    for (int waited = 0; waited < ms && !out.connected(); waited += 50)
        co_await QCoro::sleepFor(50ms);
    co_return out.connected();
}

agent::MqttConfig config(quint16 port) {
    agent::MqttConfig c;
    c.enabled = true;
    c.port = port;
    c.discovery_prefix.clear();
    return c;
}

QCoro::Task<int> child(QString mode, double seconds) {
    SilentPeer peer;
    QProcess broker;
    QTemporaryDir dir;
    std::unique_ptr<agent::MqttOutput> out;
    quint16 port = 0;
    if (mode == QLatin1String("paused")) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        QFile conf(QDir(dir.path()).filePath(QStringLiteral("mosquitto.conf")));
        if (!conf.open(QIODevice::WriteOnly)) co_return 1;
        const passwd* me = ::getpwuid(::getuid());
        conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\nuser %2\n")
                       .arg(port)
                       .arg(QString::fromLocal8Bit(me ? me->pw_name : "root"))
                       .toUtf8());
        conf.close();
        broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
        bool listening = false;
        for (int tries = 0; tries < 100 && !listening; ++tries) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            listening = s.waitForConnected(50);
            if (!listening) co_await QCoro::sleepFor(50ms);
        }
        if (!listening) co_return 1;
    } else if (!peer.listen()) {
        co_return 1;
    } else {
        port = peer.port();
    }
    Run run;
    if (mode == QLatin1String("library")) {
        run = co_await library_alone(seconds, port);
    } else {
        out = std::make_unique<agent::MqttOutput>(
            config(port), QStringLiteral("bench"),
            [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
        if (!out->start()) co_return 1;
        if (mode == QLatin1String("paused")) {
            const bool up = co_await connected_within(*out, 10000);
            if (!up) co_return 1;
            ::kill(static_cast<pid_t>(broker.processId()), SIGSTOP);
        }
        run = co_await through_output(seconds, *out);
    }
    if (broker.state() == QProcess::Running) {
        ::kill(static_cast<pid_t>(broker.processId()), SIGCONT);
        broker.kill();
        broker.waitForFinished(3000);
    }
    std::printf("rss");
    for (long kib : run.rss_kib)
        std::printf(" %ld", kib);
    std::printf("\nheld %d\nhanded %lld\n", run.most_in_flight, run.handed);
    co_return 0;
}

struct Outcome {
    QString mode;
    std::vector<long> rss_kib;
    int held = 0;
    long long handed = 0;
    bool ran = false;
};

Outcome run_child(const QString& program, const QString& mode, double seconds) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, {QStringLiteral("--child"), mode, QString::number(seconds)});
    Outcome r{mode, {}, 0, 0, false};
    if (!p.waitForFinished(static_cast<int>(seconds * 1000) + 60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "rss")
            for (qsizetype i = 1; i < words.size(); ++i)
                r.rss_kib.push_back(words[i].toLong());
        if (words.value(0) == "held") r.held = words.value(1).toInt();
        if (words.value(0) == "handed") r.handed = words.value(1).toLongLong();
    }
    r.ran = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && !r.rss_kib.empty();
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--child"))
        return test::await(child(args.value(2), args.value(3).toDouble()));

    const double seconds = args.size() > 1 ? args[1].toDouble() : 60;
    bool failed = false;
    std::printf("%.0f s, a batch of %d states every %lld ms; resident memory in MiB\n", seconds,
                kBatch, static_cast<long long>(kEvery.count()));
    for (const char* mode : {"library", "silent", "paused"}) {
        std::fflush(stdout);
        const Outcome r = run_child(app.applicationFilePath(), QString::fromLatin1(mode), seconds);
        if (!r.ran) {
            std::printf("%-8s  ERROR OCCURRED: the run did not complete\n", mode);
            failed = true;
            continue;
        }
        std::printf("%-8s ", mode);
        for (long kib : r.rss_kib)
            std::printf(" %.1f", static_cast<double>(kib) / 1024);
        const double growth = static_cast<double>(r.rss_kib.back() - r.rss_kib.front()) / 1024;
        std::printf("  (%+.1f MiB)", growth);
        if (r.mode == QLatin1String("library"))
            std::printf("  messages the library queued %lld\n", r.handed);
        else
            std::printf("  most unacknowledged %d, states taken %lld\n", r.held, r.handed);
        std::fflush(stdout);
        if (r.mode != QLatin1String("library") && (r.held > kBatch || r.handed > 0)) {
            std::printf("ERROR OCCURRED: the output held more than one batch or saw one taken\n");
            failed = true;
        }
    }
    return failed ? 1 : 0;
}
