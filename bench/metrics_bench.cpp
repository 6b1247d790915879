// The metrics endpoint under scrapers that do not play fair, in this
// process with its default bounds (32 connections, 8 KiB requests, one
// answer each):
//  - greedy_scrapers: 200 connections each send a request and never read
//    the answer (a metrics text of `text_kib`); counters: the connections
//    the endpoint holds ("held", at most 32), the resident memory grown
//    meanwhile ("rss_growth_kib") against the bound of 32 answers with their
//    requests, plus the text and its answer while one is made ("bound_kib").
//  - honest_scrape: one scraper that reads, for the time a scrape of that
//    text takes.

#include "agent/metrics_request.h"
#include "agent/metrics_server.h"
#include "bench_support.h"
#include "smoke.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

using dpm::agent::MetricsServer;

// A connection that sends its request and reads nothing; its own receive
// buffer kept small, so what the endpoint sends stays with the endpoint.
int greedy(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

void greedy_scrapers(benchmark::State& st) {
    const qsizetype text = st.range(0) * 1024;
    MetricsServer server([text] { return QByteArray(text, '#'); });
    if (!server.listen(QStringLiteral("127.0.0.1"), 0)) return st.SkipWithError("no port");
    int held = 0;
    long grown = 0;
    for (auto _ : st) {
        const long before = dpm::bench::resident_kib();
        std::vector<int> fds;
        for (int k = 0; k < 200; ++k) {
            fds.push_back(greedy(server.port()));
            QTest::qWait(1); // the endpoint takes each as it comes
        }
        const QByteArray request = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
        for (const int fd : fds)
            (void)::send(fd, request.constData(), static_cast<std::size_t>(request.size()),
                         MSG_NOSIGNAL);
        QTest::qWait(500); // answers written, as far as the kernel takes them
        held = std::max(held, server.connections());
        grown = std::max(grown, dpm::bench::resident_kib() - before);
        for (const int fd : fds)
            ::close(fd);
        QTest::qWait(200); // the endpoint sees them go
        if (server.connections() != 0) return st.SkipWithError("connections left after the close");
    }
    st.counters["held"] = held;
    st.counters["rss_growth_kib"] = static_cast<double>(grown);
    // 32 answers with their requests, and the text and its answer being made.
    const qsizetype bound = 32 * (text + 2 * dpm::agent::kMaxRequestBytes) + 2 * text;
    st.counters["bound_kib"] = static_cast<double>(bound / 1024);
}
BENCHMARK(greedy_scrapers)
    ->ArgName("text_kib")
    ->Arg(64)
    ->Arg(1024)
    ->Apply(dpm::bench::iterations<3, 1, 1>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void honest_scrape(benchmark::State& st) {
    const qsizetype text = st.range(0) * 1024;
    MetricsServer server([text] { return QByteArray(text, '#'); });
    if (!server.listen(QStringLiteral("127.0.0.1"), 0)) return st.SkipWithError("no port");
    for (auto _ : st) {
        QTcpSocket s;
        QByteArray got;
        // The benchmark's own loop, woken by the socket (a polling wait
        // would add its own steps to each scrape).
        QEventLoop loop;
        QTimer limit;
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&s, &QTcpSocket::readyRead, [&] { got += s.readAll(); });
        QObject::connect(&s, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        QObject::connect(&s, &QTcpSocket::connected,
                         [&] { s.write("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"); });
        s.connectToHost(QHostAddress::LocalHost, server.port());
        limit.start(10000);
        loop.exec();
        if (got.size() < text) return st.SkipWithError("no whole answer");
    }
}
BENCHMARK(honest_scrape)
    ->ArgName("text_kib")
    ->Arg(64)
    ->Arg(1024)
    ->Apply(dpm::bench::min_time<1>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_NO_GLIB", "1");
    return dpm::bench::run_benchmarks<QCoreApplication>(argc, argv);
}
