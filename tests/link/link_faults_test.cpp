// Faults at the far end end one transaction, never the program: hostile TCP
// peers, a meter process killed in the middle of a reply, and thousands of
// open/close cycles that must not leak descriptors or memory.

#include "support/meter_fixture.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <random>

using namespace dpm;
using namespace dpm::link;
using test::await;

namespace {

// A TCP peer that answers each request as `behave` says.
class HostilePeer : public QObject {
public:
    using Behaviour = std::function<void(QTcpSocket*, const QByteArray& request)>;
    explicit HostilePeer(Behaviour behave) : behave_(std::move(behave)) {
        // Port 0 lets the system pick a free port; port() then tells the test which one to connect
        // to.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            auto* s = server_.nextPendingConnection();
            // Whatever one readyRead delivers is passed on as the request, with nothing gathered
            // across arrivals. The socket is the context object, so the handler is dropped
            // together with it.
            connect(s, &QTcpSocket::readyRead, s, [this, s] { behave_(s, s->readAll()); });
            connect(s, &QTcpSocket::bytesWritten, this, [this](qint64 n) { written_ += n; });
        });
    }
    quint16 port() const { return server_.serverPort(); }
    // Bytes the peer's sockets have handed to the system.
    qint64 written() const { return written_; }

private:
    QTcpServer server_;
    Behaviour behave_;
    qint64 written_ = 0;
};

class TcpPeers : public test::MeterFixture {
protected:
    void connect_to(quint16 port) {
        tcp.set_remote_host(QStringLiteral("127.0.0.1"));
        tcp.set_remote_port(QString::number(port));
        // The spy must exist before connect_to_host() is called, or a quick connection could be
        // missed. TCP is selected in the settings only once the connection stands.
        QSignalSpy connected(&tcp, &TcpLink::connected);
        tcp.connect_to_host();
        ASSERT_TRUE(connected.wait(2000));
        configure([](LinkSettings& s) { s.use_tcp = true; });
    }
    // Puts the request through the fixture's own responder, so a peer can send the reply the
    // virtual meter would give. No reply becomes an empty array, and writing that sends nothing.
    // The bytes are copied because the answer ends with this call.
    QByteArray meter_reply(const QByteArray& request) {
        const Bytes req(request.begin(), request.end());
        const auto answer = server->responder().answer(req);
        return answer.reply ? QByteArray(reinterpret_cast<const char*>(answer.reply->data()),
                                         static_cast<qsizetype>(answer.reply->size()))
                            : QByteArray();
    }
};

TEST_F(TcpPeers, ArrivalsShorterThanTheReplyAreLeftUntilTheWholeReplyIsThere) {
    HostilePeer peer([this](QTcpSocket* s, const QByteArray& req) {
        const QByteArray reply = meter_reply(req);
        for (int k = 0; k < reply.size(); ++k) {
            // Byte k goes out after k ms, so the last of the 109 bytes (3 + 104 + 2) follows after
            // 108 ms. Each timer holds its byte by value, since `reply` is gone when it fires, and
            // flush() keeps the bytes from being gathered into one write.
            QTimer::singleShot(k, s, [s, b = reply.mid(k, 1)] {
                s->write(b);
                s->flush();
            });
        }
    });
    connect_to(peer.port());
    auto engine = make_engine();
    const Values v = *await(engine->TX(0x0100, ResultKind::Single, 52));
    ASSERT_EQ(v.size(), 26u);
    EXPECT_EQ(v[0], image.get_float(0x0100));
    // A single request shows that no partial arrival was taken as a failure and retried.
    EXPECT_EQ(engine->requests_sent(), 1);
}

TEST_F(TcpPeers, JunkFloodFailsTheReadAndTheLinkStaysUsable) {
    bool flood = true;
    HostilePeer peer([&](QTcpSocket* s, const QByteArray& req) {
        if (flood) {
            // Seeded anew for each request, so every flood holds the same bytes on every run.
            std::mt19937 rng(1);
            QByteArray junk(64 * 1024, '\0');
            for (auto& c : junk)
                c = static_cast<char>(rng());
            s->write(junk);
        } else {
            s->write(meter_reply(req));
        }
    });
    connect_to(peer.port());
    auto engine = make_engine();
    const auto flooded = await(engine->TX(0x0100, ResultKind::Single, 52));
    ASSERT_FALSE(flooded.ok());
    // Junk answers nothing: set aside as strays, the meter did not answer.
    EXPECT_EQ(flooded.error().error, LinkError::NoReply);
    flood = false;
    // Junk still in flight arrives while nothing waits and is dropped.
    QTRY_VERIFY(peer.written() >= 3 * 64 * 1024);
    // Checked only after the peer has written 3 * 65536 = 196608 bytes, one flood for each of
    // three requests. Earlier, zero could just mean that more junk was on its way.
    QTRY_COMPARE(tcp.bytes_available(), 0);
    EXPECT_GT(app.traffic.since_start().strays, 0);
    EXPECT_EQ(*await(engine->TX(0, ResultKind::Int16, 2)), (Values{0, 0}));
}

TEST_F(TcpPeers, PeerResetEndsTheTransaction) {
    HostilePeer peer([](QTcpSocket* s, const QByteArray&) { s->abort(); });
    connect_to(peer.port());
    QSignalSpy closed(&tcp, &TcpLink::closed);
    QSignalSpy errors(&tcp, &TcpLink::error);
    auto engine = make_engine();
    EXPECT_FALSE(await(engine->TX(0x0100, ResultKind::Single, 52)).ok());
    EXPECT_FALSE(tcp.is_connected());
    // The reset may show up as a close or as an error; either is accepted.
    EXPECT_GE(closed.count() + errors.count(), 1);
    // The link stays down after the reset, so a second read is refused as not connected instead of
    // timing out.
    const auto again = await(engine->TX(0x0100, ResultKind::Single, 52));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().error, LinkError::NotConnected);
}

TEST(MeterProcess, KilledMidReplyEndsTheReadAndClosesThePort) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    QProcess meter;
    meter.start(QStringLiteral(DPM_METER_BIN),
                {QStringLiteral("--pty"), link, QStringLiteral("--baud"), QStringLiteral("1200"),
                 QStringLiteral("--frozen")});
    // The meter's first output is the sign that it is up; the port is not used before that.
    ASSERT_TRUE(meter.waitForReadyRead(5000));

    PortDirectory ports;
    ports.set(1, link);
    TrafficLog traffic;
    Line line(ports, traffic);
    Engine engine(line, EngineOptions{});
    // 8 + 109 bytes at 1200 baud take almost a second; kill it halfway.
    QTimer::singleShot(500, [&] { meter.kill(); });
    QElapsedTimer clock;
    clock.start();
    const auto r = await(engine.TX(0x0100, ResultKind::Single, 52));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(engine.MSComm1().is_open());
    ASSERT_FALSE(r.ok());
    // A lost port is told apart from a meter that merely stays silent, which would be NoReply.
    EXPECT_EQ(r.error().error, LinkError::Port);
    meter.waitForFinished(2000);
}

int open_descriptors() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).count());
}

class Cycles : public test::MeterFixture {};

// Memory over the same cycles is measured by link_bench (cycles_memory).
TEST_F(Cycles, TwoThousandOpenCloseCyclesLeakNoDescriptors) {
    auto engine = make_engine();
    auto run = [&](int n) {
        for (int k = 0; k < n; ++k) {
            // From the second cycle on, the TCP link was closed by the cycle before, so this read
            // exercises the serial side while the rest of the loop exercises TCP.
            ASSERT_EQ(await(engine->TX(0, ResultKind::Int16, 2))->size(), 2u);
            tcp.set_remote_host(QStringLiteral("127.0.0.1"));
            tcp.set_remote_port(QString::number(server->tcp_port()));
            QSignalSpy connected(&tcp, &TcpLink::connected);
            tcp.connect_to_host();
            ASSERT_TRUE(connected.wait(2000));
            tcp.close();
        }
    };
    run(100); // warm up allocator pools and Qt's lazy state
    // Counted after the warm-up, so that descriptors opened once and then kept do not look like a
    // leak.
    const int fds = open_descriptors();
    run(2000);
    // Retried for up to two seconds, because closed sockets may be released only when the event
    // loop runs again.
    QTRY_VERIFY_WITH_TIMEOUT(open_descriptors() <= fds, 2000);
}

} // namespace
