// The engine over TCP against a Modbus server that is not ours (Debian's
// python3-pymodbus, tests/peers/modbus_server.py), in both framings a
// gateway can speak: Modbus TCP and RTU frames over TCP. And the engine
// over Modbus TCP against the virtual meter's translating gateway.

#include "support/await.h"
#include "support/meter_fixture.h"
#include "support/scripted_prompt.h"

#include "app/app_context.h"
#include "link/engine.h"

#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

using namespace dpm;
using link::LinkError;
using link::ResultKind;
using link::TcpProtocol;

namespace {

// What the server holds: floats at 0x0100 (high word first, as the meter
// sends them) and 32-bit integers at 0x0040.
const std::vector<float> kPhaseA = {230.125f, 229.75f, 231.5f, 5.25f, -1.5f, 0.0f, 1e-3f, 49.98f};
const std::vector<std::int32_t> kParameters = {1, -2, 100000, -2147483647 - 1, 2147483647, 0};

QStringList block_of(long start, const std::vector<std::uint32_t>& values) {
    QStringList args{QStringLiteral("--block"), QString::number(start)};
    for (const std::uint32_t v : values)
        args << QString::number(v >> 16) << QString::number(v & 0xFFFF);
    return args;
}

std::vector<std::uint32_t> bits_of(const std::vector<float>& v) {
    std::vector<std::uint32_t> out;
    for (const float f : v)
        out.push_back(std::bit_cast<std::uint32_t>(f));
    return out;
}
std::vector<std::uint32_t> bits_of(const std::vector<std::int32_t>& v) {
    std::vector<std::uint32_t> out;
    for (const std::int32_t i : v)
        out.push_back(static_cast<std::uint32_t>(i));
    return out;
}

// The pymodbus server, on a free loopback port it picks itself, until the end of the test.
class PymodbusServer {
public:
    PymodbusServer(const QString& framer, int unit) {
        // Debian's interpreter, the one python3-pymodbus is installed for.
        process_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(DPM_PEERS_DIR "/modbus_server.py"),
                                   QStringLiteral("--framer"), framer, QStringLiteral("--unit"),
                                   QString::number(unit)} +
                           block_of(0x0100, bits_of(kPhaseA)) +
                           block_of(0x0040, bits_of(kParameters)));
        if (!process_.waitForStarted(5000)) {
            failure_ = QStringLiteral("/usr/bin/python3 does not start: ") + process_.errorString();
            return;
        }
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith("listening ")) port_ = static_cast<quint16>(line.mid(10).toUInt());
        if (port_ == 0) {
            process_.waitForFinished(2000);
            failure_ = QStringLiteral("the pymodbus server did not come up: ") +
                       QString::fromUtf8(process_.readAllStandardError());
        }
    }
    ~PymodbusServer() {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    quint16 port() const { return port_; }
    const QString& failure() const { return failure_; }

private:
    QProcess process_;
    quint16 port_ = 0;
    QString failure_;
};

class PymodbusPeer : public ::testing::Test {
protected:
    // Connects the line's TCP link to `port` and selects it, framed as `protocol`.
    void use(quint16 port, TcpProtocol protocol) {
        link::TcpLink& tcp = app.line.tcp();
        tcp.set_remote_host(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(tcp.set_remote_port(QString::number(port)));
        QSignalSpy connected(&tcp, &link::TcpLink::connected);
        tcp.connect_to_host();
        ASSERT_TRUE(connected.wait(3000));
        link::LinkSettings s = app.line.settings();
        s.use_tcp = true;
        s.tcp_protocol = protocol;
        app.line.set_settings(s);
    }
    void address(int a) {
        link::LinkSettings s = app.line.settings();
        s.address = *link::DeviceAddress::from(a);
        app.line.set_settings(s);
    }
    int strays() const {
        int n = 0;
        for (const auto& e : app.traffic.entries())
            n += e.kind == link::FrameKind::Stray;
        return n;
    }
    void TearDown() override { app.line.tcp().close(); }

    test::ScriptedPrompt prompt;
    app::AppContext app{prompt};
};

} // namespace

TEST_F(PymodbusPeer, TheEngineReadsAndWritesAPymodbusServerInBothFramings) {
    struct Case {
        const char* framer;
        TcpProtocol protocol;
    } cases[] = {
        {"socket", TcpProtocol::ModbusTcp},
        {"rtu", TcpProtocol::RtuOverTcp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framer);
        PymodbusServer server(QString::fromLatin1(c.framer), 1);
        ASSERT_NE(server.port(), 0) << server.failure().toStdString();
        use(server.port(), c.protocol);
        link::EngineOptions options;
        options.timeout_ms = 300;
        link::Engine engine(app.line, options);

        const auto floats = test::await(engine.TX(0x0100, ResultKind::Single, 16));
        ASSERT_TRUE(floats) << link::describe(floats.error()).toStdString();
        ASSERT_EQ(floats->size(), kPhaseA.size());
        for (std::size_t k = 0; k < kPhaseA.size(); ++k)
            EXPECT_EQ(static_cast<float>((*floats)[k]), kPhaseA[k]) << k;

        const auto longs = test::await(engine.TX(0x0040, ResultKind::Int32, 12));
        ASSERT_TRUE(longs) << link::describe(longs.error()).toStdString();
        ASSERT_EQ(longs->size(), kParameters.size());
        for (std::size_t k = 0; k < kParameters.size(); ++k)
            EXPECT_EQ((*longs)[k], kParameters[k]) << k;

        const auto written = test::await(engine.TX_set(link::WriteKind::Single, 0x0044, 2.5f));
        ASSERT_TRUE(written) << link::describe(written.error()).toStdString();
        const auto back = test::await(engine.TX(0x0044, ResultKind::Single, 2));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->front(), 2.5);

        // Beyond the server's registers: its exception 2 ends the read at once.
        const auto beyond = test::await(engine.read(0x03FE, 4, 1));
        ASSERT_FALSE(beyond);
        EXPECT_EQ(beyond.error().error, LinkError::BadReply);

        // A unit it does not serve: pymodbus 3.0's framers drop the frame
        // (before its 0x0B path), so both framings leave it unanswered.
        address(2);
        const auto absent = test::await(engine.read(0x0100, 2, 1));
        ASSERT_FALSE(absent);
        EXPECT_EQ(absent.error().error, LinkError::NoReply);
        address(1);
        EXPECT_EQ(strays(), 0) << "every reply answered its request";
        app.line.tcp().close();
        app.traffic.clear();
    }
}

using EngineOverModbusTcpGateway = test::MeterFixture;

TEST_F(EngineOverModbusTcpGateway, TheEngineReadsTheVirtualMetersValuesAndWritesItsParameters) {
    use_tcp(TcpProtocol::ModbusTcp);
    auto engine = make_engine();
    const auto values = test::await(engine->TX(0x0100, ResultKind::Single, 52));
    ASSERT_TRUE(values) << link::describe(values.error()).toStdString();
    ASSERT_EQ(values->size(), 26u);
    for (std::size_t k = 0; k < values->size(); ++k)
        EXPECT_EQ(static_cast<float>((*values)[k]),
                  image.get_float(0x0100 + 2 * static_cast<long>(k)))
            << k;
    ASSERT_TRUE(test::await(engine->TX_set(link::WriteKind::Single, 0x0044, 7.25f)));
    EXPECT_EQ(image.get_float(0x0044), 7.25f);

    // A silent meter: the gateway's 0x0B after its wait, within the engine's time-out.
    faults.at(faults.requests() + 1, test::silent());
    link::EngineOptions patient;
    patient.timeout_ms = 1000;
    auto waiting = make_engine(patient);
    const auto none = test::await(waiting->read(0x0100, 4, 1));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().error, LinkError::BadReply);
    ASSERT_FALSE(app.traffic.entries().empty());
    const auto& last = app.traffic.entries().back();
    EXPECT_TRUE(last.is_exception()) << "the gateway's exception is what ended it";
    ASSERT_EQ(last.bytes.size(), 5u);
    EXPECT_EQ(last.bytes[2], 0x0B);
}
