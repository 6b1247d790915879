// A gateway in the other mode is named as such: RTU frames sent to a gateway
// that translates to Modbus TCP, and Modbus TCP sent to a peer that answers
// in RTU frames.

#include "support/meter_fixture.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace dpm;
using namespace dpm::link;
using test::await;

namespace {

class GatewayMode : public test::MeterFixture {
protected:
    void connect_to(quint16 port, TcpProtocol protocol) {
        tcp.set_remote_host(QStringLiteral("127.0.0.1"));
        tcp.set_remote_port(QString::number(port));
        QSignalSpy connected(&tcp, &TcpLink::connected);
        tcp.connect_to_host();
        ASSERT_TRUE(connected.wait(2000));
        configure([protocol](LinkSettings& s) {
            s.use_tcp = true;
            s.tcp_protocol = protocol;
        });
    }
    // Long enough for the virtual gateway's own wait for its meter.
    static EngineOptions patient() {
        EngineOptions o;
        o.timeout_ms = 1200;
        o.read_attempts = 1;
        return o;
    }
};

TEST_F(GatewayMode, RtuFramesToAModbusTcpGatewaySayTheGatewaySeemsToBeInModbusTcp) {
    // The gateway reads our address and function as a transaction number and
    // answers that transaction (here: no meter behind the unit it read).
    connect_to(server->tcp_port(TcpProtocol::ModbusTcp), TcpProtocol::RtuOverTcp);
    auto engine = make_engine(patient());
    const auto selected = await(engine->lock_set(0));
    ASSERT_FALSE(selected);
    EXPECT_EQ(selected.error().error, LinkError::GatewayModbusTcp);
    EXPECT_EQ(describe(selected.error()),
              QStringLiteral("网关似为Modbus TCP模式，请改用Modbus TCP连接"));
    EXPECT_FALSE(reason_line(selected.error()).isEmpty()) << "shown under the window's message";

    // The same gateway spoken to in its own mode answers.
    configure([](LinkSettings& s) { s.tcp_protocol = TcpProtocol::ModbusTcp; });
    EXPECT_TRUE(await(engine->lock_set(0)));
}

TEST_F(GatewayMode, ModbusTcpAnsweredInRtuSaysTheGatewaySeemsToPassRtuFrames) {
    // A peer that answers every request with the meter's RTU reply to a page
    // select, CRC and all, as a gateway passing frames through would carry it.
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&peer, &QTcpServer::newConnection, [&peer] {
        QTcpSocket* s = peer.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            Bytes reply{1, kFnWriteMultiple, 0, 0, 0, 2};
            append_crc(reply);
            s->write(reinterpret_cast<const char*>(reply.data()),
                     static_cast<qint64>(reply.size()));
        });
    });
    connect_to(peer.serverPort(), TcpProtocol::ModbusTcp);
    auto engine = make_engine(fast());
    const auto selected = await(engine->lock_set(0));
    ASSERT_FALSE(selected);
    EXPECT_EQ(selected.error().error, LinkError::GatewayRtuOverTcp);
    EXPECT_EQ(describe(selected.error()),
              QStringLiteral("网关似为RTU over TCP（透传）模式，请改用RTU over TCP连接"));

    configure([](LinkSettings& s) { s.tcp_protocol = TcpProtocol::RtuOverTcp; });
    EXPECT_TRUE(await(engine->lock_set(0))) << "in its own mode the peer's reply counts";
}

} // namespace
