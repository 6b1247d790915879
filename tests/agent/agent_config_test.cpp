// The agent's configuration: the example shipped with the package is read as
// written, and each kind of fault is refused naming the file, the line and
// the key.

#include "agent/agent_config.h"

#include <gtest/gtest.h>

using namespace dpm::agent;

TEST(AgentConfig, TheShippedExampleIsReadAsWritten) {
    const auto c = read_config(QStringLiteral(DPM_SOURCE_DIR "/packaging/dpm-agent.toml"));
    ASSERT_TRUE(c) << c.error().toStdString();
    ASSERT_EQ(c->lines.size(), 1u);
    const LineConfig& l = c->lines[0];
    EXPECT_EQ(l.name(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(l.interval_ms, 10000);
    EXPECT_EQ(l.link_settings(1).gap_ms, 0) << "no extra silence unless a site needs it";
    ASSERT_EQ(l.meters.size(), 2u);
    EXPECT_EQ(l.meters[1].name, QStringLiteral("feeder-1"));
    EXPECT_EQ(l.meters[1].interval_ms, 60000);
    EXPECT_FALSE(l.meters[0].interval_ms);
    EXPECT_TRUE(c->mqtt.enabled);
    EXPECT_EQ(c->mqtt.discovery_prefix, QStringLiteral("homeassistant"));
    EXPECT_TRUE(c->prometheus.enabled);
    EXPECT_EQ(c->prometheus.host, QStringLiteral("127.0.0.1")) << "loopback unless told";

    // Without [mqtt] nothing is published to a broker; the endpoint stays on loopback.
    const auto bare = parse_config("[[line]]\ntcp = \"[::1]:502\"\n[[line.meter]]\naddress = 7\n",
                                   QStringLiteral("bare.toml"));
    ASSERT_TRUE(bare) << bare.error().toStdString();
    EXPECT_FALSE(bare->mqtt.enabled);
    EXPECT_EQ(bare->lines[0].name(), QStringLiteral("[::1]:502"));
    EXPECT_EQ(bare->lines[0].meters[0].name, QStringLiteral("meter7"));
    EXPECT_EQ(bare->prometheus.port, 9464);
}

// Each line keeps its own gap, and its engine goes by it.
TEST(AgentConfig, ALinesGapReachesItsLinkSettings) {
    const auto c = parse_config("[[line]]\ndevice = \"/dev/ttyUSB0\"\nbaud = 19200\ngap = 30\n"
                                "[[line.meter]]\naddress = 1\n"
                                "[[line]]\ntcp = \"10.0.0.5:502\"\ngap = 10000\n"
                                "[[line.meter]]\naddress = 2\n"
                                "[[line]]\ntcp = \"10.0.0.6:502\"\n"
                                "[[line.meter]]\naddress = 3\n",
                                QStringLiteral("gap.toml"));
    ASSERT_TRUE(c) << c.error().toStdString();
    ASSERT_EQ(c->lines.size(), 3u);
    const auto serial = c->lines[0].link_settings(1);
    EXPECT_EQ(serial.gap_ms, 30);
    EXPECT_EQ(serial.baud, 19200);
    EXPECT_EQ(serial.com_port, 1);
    EXPECT_FALSE(serial.use_tcp);
    const auto gateway = c->lines[1].link_settings(2);
    EXPECT_EQ(gateway.gap_ms, 10000) << "the last gap taken";
    EXPECT_TRUE(gateway.use_tcp);
    EXPECT_EQ(c->lines[2].link_settings(3).gap_ms, 0) << "a line without one has none";
}

TEST(AgentConfig, AFaultNamesTheFileTheLineAndTheKey) {
    const QByteArray line = "[[line]]\ndevice = \"/dev/ttyUSB0\"\n";
    const QByteArray meter = "[[line.meter]]\naddress = 1\n";
    const struct {
        QByteArray text;
        const char* fault;
    } cases[] = {
        {"[[line]\n", "f.toml:1: "}, // not TOML at all
        {"", "f.toml:1: line: needs at least one [[line]]"},
        {"[[line]]\nbaud = 9600\n" + meter, "f.toml:1: line[0]: needs either device or tcp"},
        {line + "baud = \"fast\"\n" + meter, "f.toml:3: line[0].baud: must be a whole number"},
        {line + "tcp = \"h:1\"\n" + meter, "f.toml:1: line[0]: needs either device or tcp"},
        {line, "f.toml:1: line[0].meter: needs at least one [[line.meter]]"},
        {line + "[[line.meter]]\naddress = 0\n", "f.toml:4: line[0].meter[0].address: must be"},
        {line + meter + meter, "f.toml:6: line[0].meter[1].address: is given twice"},
        {line + "[[line.meter]]\naddress = 1\nname = \"a b\"\n",
         "f.toml:5: line[0].meter[0].name: must be 1 to 64 letters"},
        {line + "interval = 10\n[[line.meter]]\naddress = 1\ninterval = 2\n",
         "f.toml:6: line[0].meter[0].interval: must be seconds from 10"},
        {line + "adress = 1\n" + meter, "f.toml:3: line[0].adress: unknown key"},
        {line + "gap = -1\n" + meter,
         "f.toml:3: line[0].gap: must be a whole number from 0 to 10000"},
        {line + "gap = 10001\n" + meter, "f.toml:3: line[0].gap: must be a whole number from 0"},
        {line + "gap = 2.5\n" + meter, "f.toml:3: line[0].gap: must be a whole number from 0"},
        {line + "gap = \"20\"\n" + meter, "f.toml:3: line[0].gap: must be a whole number from 0"},
        {line + meter + "[[line]]\ndevice = \"/dev/ttyUSB0\"\n" + meter,
         "f.toml:5: line[1]: /dev/ttyUSB0 is given twice"},
        {line + "[[line.meter]]\naddress = 1\nname = \"x\"\n[[line]]\ntcp = \"h:502\"\n"
                "[[line.meter]]\naddress = 1\nname = \"x\"\n",
         "f.toml:10: line[1].meter[0].name: \"x\" names another meter too"},
        {line + meter + "[mqtt]\npassword = \"secret\"\n",
         "f.toml:6: mqtt.password: is not read from here"},
        {line + meter + "[mqtt]\nbase_topic = \"dpm/#\"\n", "f.toml:6: mqtt.base_topic: must be"},
        {line + meter + "[mqtt]\ntls_cert_file = \"c.pem\"\n",
         "f.toml:6: mqtt.tls_cert_file: goes with tls_key_file"},
        {line + meter + "[prometheus]\nlisten = \"9464\"\n",
         "f.toml:6: prometheus.listen: must be \"HOST:PORT\""},
    };
    for (const auto& c : cases) {
        const auto r = parse_config(c.text, QStringLiteral("f.toml"));
        ASSERT_FALSE(r) << c.text.toStdString();
        EXPECT_TRUE(r.error().startsWith(QString::fromUtf8(c.fault)))
            << r.error().toStdString() << "\n  expected: " << c.fault;
        EXPECT_FALSE(r.error().contains(QStringLiteral("secret"))) << "no password in a message";
    }
}
