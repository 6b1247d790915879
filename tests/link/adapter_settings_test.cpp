// The serial adapter's modes (RS-485, low latency): the line's settings reach
// the device, and a device that does not take them (a pseudo-terminal takes
// neither) is named once while the exchange goes on without them.

#include "support/meter_fixture.h"

#include "app/adapter_notices.h"
#include "link/posix_serial_device.h"
#include "link/serial_transport.h"

#include <pty.h>
#include <unistd.h>

using namespace dpm;
using namespace dpm::link;
using test::await;

namespace {

// Opens as any port opens and keeps the settings it was opened with.
class RecordingDevice : public SerialDevice {
public:
    explicit RecordingDevice(std::vector<LineSettings>& opened) : opened_(opened) {}
    Result<void, PortFailure> open(const QString&, const LineSettings& settings) override {
        opened_.push_back(settings);
        open_ = true;
        return {};
    }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    qint64 bytes_available() const override { return 0; }
    QByteArray read_all() override { return {}; }
    void discard_input() override {}
    bool write(const QByteArray&) override { return open_; }
    void set_read_buffer_size(qint64) override {}

private:
    std::vector<LineSettings>& opened_;
    bool open_ = false;
};

// A pseudo-terminal of the test's own: its slave's path, closed at the end.
struct Pty {
    Pty() { EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0); }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    QString path() const { return QString::fromLocal8Bit(name); }
    int master = -1, slave = -1;
    char name[128] = {};
};

std::vector<AdapterRefusal> heard;
void hear(const AdapterRefusal& r) {
    heard.push_back(r);
}

} // namespace

TEST(AdapterSettings, TheLinesModesReachTheDeviceAsItOpens) {
    std::vector<LineSettings> opened;
    SerialDevice::set_factory([&opened] { return std::make_unique<RecordingDevice>(opened); });
    PortDirectory ports;
    ports.set(1, QStringLiteral("/dev/ttyUSB0"));
    TrafficLog traffic;
    Line line(ports, traffic);
    const struct {
        std::optional<Rs485Mode> rs485;
        bool low_latency;
    } cases[] = {
        {std::nullopt, false}, // the port as the system set it up
        {Rs485Mode{}, false},
        {Rs485Mode::from(3, 7), true},
        {std::nullopt, true},
    };
    for (const auto& c : cases) {
        LinkSettings s;
        s.baud = 19200;
        s.rs485 = c.rs485;
        s.low_latency = c.low_latency;
        line.set_settings(s);
        Engine engine(line);
        opened.clear();
        ASSERT_TRUE(engine.try_port());
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].rs485, c.rs485);
        EXPECT_EQ(opened[0].low_latency, c.low_latency);
        EXPECT_EQ(opened[0].baud, 19200);
    }
    SerialDevice::set_factory({});
}

TEST(AdapterSettings, APseudoTerminalRefusesBothAndStillCarriesTheBytes) {
    const Pty pty;
    const auto before = std::exchange(refusal_listener(), &hear);
    heard.clear();
    PosixSerialDevice device;
    LineSettings s;
    s.rs485 = Rs485Mode::from(1, 2);
    s.low_latency = true;
    ASSERT_TRUE(device.open(pty.path(), s)) << "a mode the device lacks does not stop the line";
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].setting, AdapterSetting::Rs485);
    EXPECT_EQ(heard[1].setting, AdapterSetting::LowLatency);
    for (const AdapterRefusal& r : heard) {
        EXPECT_EQ(r.path, pty.path());
        EXPECT_FALSE(r.text.isEmpty()) << "the system's words";
    }
    EXPECT_TRUE(device.write(QByteArrayLiteral("\x01\x03")));
    char got[2] = {};
    EXPECT_EQ(::read(pty.master, got, 2), 2);

    // Neither asked for: nothing tried, nothing said.
    device.close();
    heard.clear();
    ASSERT_TRUE(device.open(pty.path(), LineSettings{}));
    EXPECT_TRUE(heard.empty());
    refusal_listener() = before;
}

// Through the engine against the virtual meter on its pseudo-terminal: the
// read is answered, and each refusal is told once however often the port
// is opened again.
class AdapterNoticesOnALine : public test::MeterFixture {};

TEST_F(AdapterNoticesOnALine, EachRefusalIsToldOnceAndTheReadsGoOn) {
    QStringList told;
    int tellings = 0;
    const app::AdapterNotices notices([&](const QStringList& texts) {
        told << texts;
        ++tellings;
    });
    configure([](LinkSettings& s) {
        s.rs485 = Rs485Mode{};
        s.low_latency = true;
    });
    for (int k = 0; k < 3; ++k) {
        auto engine = make_engine();
        EXPECT_TRUE(await(engine->TX(0, ResultKind::Int16, 2))) << k;
        engine->close_held_port();
    }
    ASSERT_EQ(told.size(), 2) << told.join(u'\n').toStdString();
    EXPECT_EQ(tellings, 1) << "what one opening refused is told together";
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("串口") + link_path +
                                   QStringLiteral("不支持RS-485模式（")))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(QStringLiteral("），按普通串口继续通讯")));
    EXPECT_TRUE(told[1].startsWith(QStringLiteral("串口") + link_path +
                                   QStringLiteral("不支持低延迟模式（")))
        << told[1].toStdString();
}
