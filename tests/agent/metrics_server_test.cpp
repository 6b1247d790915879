// The metrics endpoint against scrapers that do not play fair: the request
// reader decides the same however the bytes are cut, and the server holds at
// most its number of connections, drops a request that does not come or a
// response that is not taken, answers a connection once, and still answers
// a scraper afterwards.

#include "agent/metrics_request.h"
#include "agent/metrics_server.h"

#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace dpm::agent;
using State = MetricsRequest::State;

TEST(MetricsRequest, ReadFromTheBytesSoFar) {
    const QByteArray get = "GET /metrics HTTP/1.1\r\nHost: x\r\nAccept: */*\r\n\r\n";
    const struct {
        QByteArray bytes;
        State state;
        const char* method;
        const char* path;
    } cases[] = {
        {get, State::Complete, "GET", "/metrics"},
        {get + "GET /other HTTP/1.1\r\n\r\n", State::Complete, "GET", "/metrics"}, // the first
        {"HEAD /metrics?x=1 HTTP/1.0\n\n", State::Complete, "HEAD", "/metrics"},   // LF alone
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", State::Complete, "POST", "/"},
        {"", State::Incomplete, "", ""},
        {get.left(get.size() - 1), State::Incomplete, "", ""},
        {"GET /metrics HTTP/1.1\r\n" + QByteArray(8000, 'h'), State::Incomplete, "", ""},
        {"GET /metrics HTTP/1.1\r\nX: " + QByteArray(8192, 'h') + "\r\n\r\n", State::TooLarge, "",
         ""},
        {QByteArray(8192, '\0'), State::TooLarge, "", ""},
        {"\r\n\r\n", State::Bad, "", ""},
        {"GET metrics HTTP/1.1\r\n\r\n", State::Bad, "", ""},
        {"GET /metrics\r\n\r\n", State::Bad, "", ""},
        {"GET  /metrics HTTP/1.1\r\n\r\n", State::Bad, "", ""},
        {"GET /metrics HTTP/1.1 x\r\n\r\n", State::Bad, "", ""},
        {"GET /met\x01rics HTTP/1.1\r\n\r\n", State::Bad, "", ""},
        {"G(T /metrics HTTP/1.1\r\n\r\n", State::Bad, "", ""},
        {QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\n\n", 14), State::Bad, "", ""},
    };
    for (const auto& c : cases) {
        const MetricsRequest r = read_metrics_request(c.bytes);
        const std::string shown = c.bytes.left(60).toStdString();
        EXPECT_EQ(r.state, c.state) << shown;
        EXPECT_EQ(r.method, QByteArray(c.method)) << shown;
        EXPECT_EQ(r.path, QByteArray(c.path)) << shown;
        // However the bytes came, each part before the headers' end is incomplete.
        const qsizetype crlf = c.bytes.indexOf("\r\n\r\n"), lf = c.bytes.indexOf("\n\n");
        const qsizetype end = crlf >= 0 && (lf < 0 || crlf < lf) ? crlf + 3 : lf + 1;
        for (qsizetype n = 0; c.state == State::Complete && n < end; ++n)
            EXPECT_EQ(read_metrics_request(c.bytes.left(n)).state, State::Incomplete)
                << shown << " cut at " << n;
    }
}

namespace {

// A scraper in the test's own event loop: connects, sends, reads what comes.
struct Scraper {
    explicit Scraper(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { got += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    QTcpSocket socket;
    QByteArray got;
    bool closed = false;
};

// A plain socket that is never read: what it is sent stays in the kernel.
class Unread {
public:
    explicit Unread(quint16 port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~Unread() { ::close(fd_); }
    bool connected() const { return connected_; }
    bool send(const QByteArray& bytes) {
        return ::send(fd_, bytes.constData(), static_cast<std::size_t>(bytes.size()),
                      MSG_NOSIGNAL) == bytes.size();
    }
    // Whether the server has ended the connection (a reset, or its end
    // after all it sent): read only to look, at the end.
    bool ended_by_server() {
        char buffer[65536];
        while (true) {
            const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET || errno == EPIPE;
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

QByteArray scrape(quint16 port) {
    Scraper s(port);
    QObject::connect(&s.socket, &QTcpSocket::connected,
                     [&s] { s.socket.write("GET /metrics HTTP/1.1\r\nHost: t\r\n\r\n"); });
    (void)QTest::qWaitFor([&] { return s.closed; }, 10000);
    return s.got;
}

struct Endpoint {
    explicit Endpoint(MetricsLimits limits, QByteArray text = "dpm_meter_up 1\n")
        : server([text] { return text; }, limits) {
        const auto up = server.listen(QStringLiteral("127.0.0.1"), 0);
        EXPECT_TRUE(up.ok());
    }
    MetricsServer server;
};

} // namespace

TEST(MetricsServer, HoldsAtMostItsConnectionsAndAnswersAfterTheIdleOnesAreDropped) {
    MetricsLimits limits;
    limits.connections = 32;
    limits.request_ms = 5000;
    Endpoint e(limits);
    std::vector<std::unique_ptr<Scraper>> idle;
    // One after another: a burst beyond the kernel's backlog would leave
    // connections that only the client believes in.
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<Scraper>(e.server.port()));
        QTcpSocket& s = idle.back()->socket;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return s.state() != QAbstractSocket::ConnectingState; }, 5000));
    }
    const auto closed = [&] {
        return std::count_if(idle.begin(), idle.end(), [](const auto& s) { return s->closed; });
    };
    // The rest are closed as they come, long before the held ones' time-out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed() >= 200 - 32; }, 10000)) << closed();
    EXPECT_EQ(closed(), 200 - 32);
    EXPECT_EQ(e.server.connections(), 32);
    // Those held are dropped at the request's time-out; then a scraper is answered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed() == 200; }, 15000)) << closed();
    EXPECT_EQ(e.server.connections(), 0);
    EXPECT_TRUE(scrape(e.server.port()).startsWith("HTTP/1.1 200 OK"));
}

TEST(MetricsServer, AnswersOnceAndDropsAResponseThatIsNotTaken) {
    MetricsLimits limits;
    limits.request_ms = 60000; // the response's own time-out drops it
    limits.response_ms = 1500;
    Endpoint e(limits, QByteArray(4 * 1024 * 1024, '#')); // far more than the kernel buffers
    Unread greedy(e.server.port());
    ASSERT_TRUE(greedy.connected());
    // Requests one after another on the one connection: one answer.
    ASSERT_TRUE(greedy.send(QByteArray("GET /metrics HTTP/1.1\r\n\r\n").repeated(50)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.server.connections() == 1; }, 5000));
    // Meanwhile others are answered, once a connection.
    Scraper other(e.server.port());
    QObject::connect(&other.socket, &QTcpSocket::connected, [&other] {
        other.socket.write(QByteArray("GET /metrics HTTP/1.1\r\n\r\n").repeated(50));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.closed; }, 10000));
    EXPECT_TRUE(other.got.startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(other.got.count("HTTP/1.1 "), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.server.connections() == 0; }, 10000))
        << "the response not taken holds the connection";
    EXPECT_TRUE(greedy.ended_by_server());
}

TEST(MetricsServer, ARequestSentOneByteAtATimeIsDroppedAtItsTimeOut) {
    MetricsLimits limits;
    limits.request_ms = 1500;
    Endpoint e(limits);
    Unread slow(e.server.port());
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.server.connections() == 1; }, 5000));
    const QByteArray request = "GET /metrics HTTP/1.1\r\nHost: slowly.example\r\n\r\n";
    qsizetype sent = 0;
    bool ended = false;
    // One byte each 300 ms: the whole would take 14 s.
    while (sent < request.size() && !ended) {
        ASSERT_TRUE(slow.send(request.mid(sent, 1)));
        ++sent;
        ended = QTest::qWaitFor([&] { return e.server.connections() == 0; }, 300);
    }
    EXPECT_TRUE(ended);
    EXPECT_LT(sent, request.size()) << "dropped before the request was whole";
    EXPECT_TRUE(slow.ended_by_server());
    EXPECT_TRUE(scrape(e.server.port()).startsWith("HTTP/1.1 200 OK"));
}
