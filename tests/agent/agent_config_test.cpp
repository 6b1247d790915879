// The agent's configuration: the example shipped with the package is read as
// written, and each kind of fault is refused naming the file, the line and
// the key.

#include "agent/agent_config.h"

#include <gtest/gtest.h>

using namespace dpm::agent;

// Reads the packaged file from the source tree, so a change to the example's values must be made
// here as well.
TEST(AgentConfig, TheShippedExampleIsReadAsWritten) {
    const auto c = read_config(QStringLiteral(DPM_SOURCE_DIR "/packaging/dpm-agent.toml"));
    // Stops the test on a refusal, since the lines below use the parsed result, which exists only
    // on success.
    ASSERT_TRUE(c) << c.error().toStdString();
    ASSERT_EQ(c->lines.size(), 1u);
    const LineConfig& l = c->lines[0];
    EXPECT_EQ(l.name(), QStringLiteral("/dev/ttyUSB0"));
    // The file gives intervals in seconds and the configuration holds milliseconds: 10 seconds
    // become 10000.
    EXPECT_EQ(l.interval_ms, 10000);
    const auto settings = l.link_settings();
    EXPECT_EQ(settings.gap_ms, 0) << "no extra silence unless a site needs it";
    EXPECT_FALSE(settings.rs485) << "the port as the system set it up";
    EXPECT_FALSE(settings.low_latency);
    EXPECT_EQ(settings.device, QStringLiteral("/dev/ttyUSB0"));
    ASSERT_EQ(l.meters.size(), 2u);
    EXPECT_EQ(l.meters[1].name, QStringLiteral("feeder-1"));
    EXPECT_EQ(l.meters[1].interval_ms, 60000);
    // A meter without an interval of its own keeps the field empty instead of getting a copy of
    // the line's 10000, so the two cases can still be told apart.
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
    // The brackets around an IPv6 address stay in the line's name; without them the port could not
    // be told from the address.
    EXPECT_EQ(bare->lines[0].name(), QStringLiteral("[::1]:502"));
    // A meter without a name is called "meter" followed by its address, here 7.
    EXPECT_EQ(bare->lines[0].meters[0].name, QStringLiteral("meter7"));
    // The text has no [prometheus] table, so this port is the default.
    EXPECT_EQ(bare->prometheus.port, 9464);
}

// Each line keeps its own gap, and its engine goes by it.
TEST(AgentConfig, ALinesGapReachesItsLinkSettings) {
    // Three lines in one text: a serial one with a gap, a gateway with the largest gap allowed,
    // and a gateway with none. Reading them together shows whether a value slips from one line to
    // another.
    const auto c = parse_config("[[line]]\ndevice = \"/dev/ttyUSB0\"\nbaud = 19200\ngap = 30\n"
                                "[[line.meter]]\naddress = 1\n"
                                "[[line]]\ntcp = \"10.0.0.5:502\"\ngap = 10000\n"
                                "[[line.meter]]\naddress = 2\n"
                                "[[line]]\ntcp = \"10.0.0.6:502\"\n"
                                "[[line.meter]]\naddress = 3\n",
                                QStringLiteral("gap.toml"));
    ASSERT_TRUE(c) << c.error().toStdString();
    ASSERT_EQ(c->lines.size(), 3u);
    const auto serial = c->lines[0].link_settings();
    EXPECT_EQ(serial.gap_ms, 30);
    EXPECT_EQ(serial.baud, 19200);
    EXPECT_EQ(serial.device, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_FALSE(serial.use_tcp);
    const auto gateway = c->lines[1].link_settings();
    EXPECT_EQ(gateway.gap_ms, 10000) << "the last gap taken";
    EXPECT_TRUE(gateway.use_tcp);
    EXPECT_EQ(gateway.device, QString()) << "a gateway is no port";
    // This line follows the one with 10000, so a gap carried over from its neighbour would show
    // here.
    EXPECT_EQ(c->lines[2].link_settings().gap_ms, 0) << "a line without one has none";
}

// A gateway's framing, and a serial line's RS-485 and low-latency modes,
// each reach the settings of its own line.
TEST(AgentConfig, ALinesFramingAndAdapterModesReachItsLinkSettings) {
    using dpm::link::Rs485Mode;
    using dpm::link::TcpProtocol;
    const QByteArray meter = "[[line.meter]]\naddress = 1\n";
    // Each case states all four settings, not only those its keys touch, so a key that also
    // changes another setting is noticed. Serial lines are expected to hold the protocol's
    // default. "rs485 = true" gives the mode with its default times, [2, 10] gives those times,
    // and false gives no mode, just like leaving the key out.
    const struct {
        QByteArray keys;
        bool tcp;
        TcpProtocol protocol;
        std::optional<Rs485Mode> rs485;
        bool low_latency;
    } cases[] = {
        {"tcp = \"10.0.0.5:30000\"\n", true, TcpProtocol::RtuOverTcp, std::nullopt, false},
        {"tcp = \"10.0.0.5:502\"\nprotocol = \"modbus-tcp\"\n", true, TcpProtocol::ModbusTcp,
         std::nullopt, false},
        {"tcp = \"[::1]:4001\"\nprotocol = \"rtu-over-tcp\"\n", true, TcpProtocol::RtuOverTcp,
         std::nullopt, false},
        {"device = \"/dev/ttyS1\"\nrs485 = true\n", false, TcpProtocol::RtuOverTcp, Rs485Mode{},
         false},
        {"device = \"/dev/ttyS1\"\nrs485 = [2, 10]\nlow_latency = true\n", false,
         TcpProtocol::RtuOverTcp, Rs485Mode::from(2, 10), true},
        {"device = \"/dev/ttyUSB0\"\nrs485 = false\nlow_latency = false\n", false,
         TcpProtocol::RtuOverTcp, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The keys go between the [[line]] header and the meter, because in TOML a key belongs to
        // the last header above it. Placed after the meter block they would be read as the
        // meter's.
        const auto read = parse_config("[[line]]\n" + c.keys + meter, QStringLiteral("m.toml"));
        // The keys are printed with each failure, since the loop would otherwise not tell which
        // case failed.
        ASSERT_TRUE(read) << c.keys.toStdString() << read.error().toStdString();
        const auto s = read->lines[0].link_settings();
        EXPECT_EQ(s.use_tcp, c.tcp) << c.keys.toStdString();
        EXPECT_EQ(s.tcp_protocol, c.protocol) << c.keys.toStdString();
        // Compares optionals: an empty one differs from one holding default times, so "rs485 =
        // true" cannot pass for RS-485 being off.
        EXPECT_EQ(s.rs485, c.rs485) << c.keys.toStdString();
        EXPECT_EQ(s.low_latency, c.low_latency) << c.keys.toStdString();
    }
}

// Feeds one faulty text after the other to the parser and checks how the message begins.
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
        {line + meter + "[prometheus]\nlisten = \":9464\"\n",
         "f.toml:6: prometheus.listen: must be \"HOST:PORT\": HOST:PORT needs a host"},
        {"[[line]]\ntcp = \":502\"\n" + meter,
         "f.toml:2: line[0].tcp: must be \"HOST:PORT\": HOST:PORT needs a host"},
        {"[[line]]\ntcp = \"fe80::1:502\"\n" + meter,
         "f.toml:2: line[0].tcp: must be \"HOST:PORT\": the host cannot be read"},
        {"[[line]]\ntcp = \"COM3\"\n" + meter, "f.toml:2: line[0].tcp: must be \"HOST:PORT\""},
        {"[[line]]\ndevice = \"ttyUSB0\"\n" + meter,
         "f.toml:2: line[0].device: must be a device path"},
        {"[[line]]\ndevice = \"gw:502\"\n" + meter,
         "f.toml:2: line[0].device: must be a device path"},
        {line + "protocol = \"modbus-tcp\"\n" + meter,
         "f.toml:3: line[0].protocol: is for a line with tcp"},
        {"[[line]]\ntcp = \"h:502\"\nprotocol = \"mbap\"\n" + meter,
         "f.toml:3: line[0].protocol: must be \"rtu-over-tcp\" or \"modbus-tcp\""},
        {"[[line]]\ntcp = \"h:502\"\nprotocol = 1\n" + meter,
         "f.toml:3: line[0].protocol: must be text in quotes"},
        {"[[line]]\ntcp = \"h:502\"\nrs485 = true\n" + meter,
         "f.toml:3: line[0].rs485: is for a serial line (device)"},
        {"[[line]]\ntcp = \"h:502\"\nlow_latency = true\n" + meter,
         "f.toml:3: line[0].low_latency: is for a serial line (device)"},
        {line + "rs485 = [1]\n" + meter, "f.toml:3: line[0].rs485: must be true, false or"},
        {line + "rs485 = [0, 101]\n" + meter,
         "f.toml:3: line[0].rs485: must be true, false or [BEFORE_MS, AFTER_MS], each from 0 to "
         "100"},
        {line + "rs485 = [1.5, 2]\n" + meter, "f.toml:3: line[0].rs485: must be true, false or"},
        {line + "rs485 = \"1,2\"\n" + meter, "f.toml:3: line[0].rs485: must be true, false or"},
        {line + "low_latency = 1\n" + meter,
         "f.toml:3: line[0].low_latency: must be true or false"},
    };
    for (const auto& c : cases) {
        const auto r = parse_config(c.text, QStringLiteral("f.toml"));
        // An accepted text ends the whole test here, as there would be no error to look at; the
        // cases after it are then not tried.
        ASSERT_FALSE(r) << c.text.toStdString();
        // Comparing the beginning fixes the file, line and key, while an expected text may stop
        // before the message does.
        EXPECT_TRUE(r.error().startsWith(QString::fromUtf8(c.fault)))
            << r.error().toStdString() << "\n  expected: " << c.fault;
        // Applied to every case, though only the one with a password in [mqtt] contains the word.
        // Its message may name the key but must not repeat the value.
        EXPECT_FALSE(r.error().contains(QStringLiteral("secret"))) << "no password in a message";
    }
}

// The time-series database: the 1.x API by database, the 2.x API by bucket
// and org; the energy counters' confirmation in [agent].
TEST(AgentConfig, InfluxTableAndCounterConfirmation) {
    const QByteArray lines = "[[line]]\ndevice = \"/dev/ttyUSB0\"\n[[line.meter]]\naddress = 1\n";
    // Gives only the address and the database. The timeout, the batch size and the counter
    // confirmation checked below therefore come from defaults, the last one without any [agent]
    // table.
    const auto plain =
        parse_config(lines + "[influx]\nurl = \"http://127.0.0.1:8428\"\ndatabase = \"dpm\"\n",
                     QStringLiteral("a.toml"));
    ASSERT_TRUE(plain) << plain.error().toStdString();
    EXPECT_TRUE(plain->influx.enabled);
    EXPECT_EQ(plain->influx.database, QStringLiteral("dpm"));
    EXPECT_EQ(plain->influx.measurement, QStringLiteral("dpm"));
    EXPECT_EQ(plain->influx.timeout_ms, 10000);
    EXPECT_EQ(plain->influx.batch, 500);
    EXPECT_TRUE(plain->influx.token_file.isEmpty());
    EXPECT_EQ(plain->counter_confirm, 3);

    // The measurement, timeout, batch and confirmation differ from the values of the plain text, 5
    // against 3 or 50 against 500 for example, so a key that was read but ignored would show.
    const auto v2 = parse_config("[agent]\ncounter_confirm = 5\n" + lines +
                                     "[influx]\nurl = \"https://tsdb.example:8086/influx/\"\n"
                                     "bucket = \"site\"\norg = \"works\"\n"
                                     "token_file = \"/etc/dpm/influx.token\"\n"
                                     "measurement = \"power\"\ntimeout_ms = 2000\nbatch = 50\n",
                                 QStringLiteral("b.toml"));
    ASSERT_TRUE(v2) << v2.error().toStdString();
    EXPECT_EQ(v2->counter_confirm, 5);
    // The address is kept as written, with its path and the slash at the end.
    EXPECT_EQ(v2->influx.url, QStringLiteral("https://tsdb.example:8086/influx/"));
    // Database and bucket exclude each other, so with a bucket given the database must stay empty.
    EXPECT_TRUE(v2->influx.database.isEmpty());
    EXPECT_EQ(v2->influx.bucket, QStringLiteral("site"));
    EXPECT_EQ(v2->influx.org, QStringLiteral("works"));
    // Only the path is kept here. A token written directly into the configuration is refused, as a
    // case below shows.
    EXPECT_EQ(v2->influx.token_file, QStringLiteral("/etc/dpm/influx.token"));
    EXPECT_EQ(v2->influx.measurement, QStringLiteral("power"));
    EXPECT_EQ(v2->influx.timeout_ms, 2000);
    EXPECT_EQ(v2->influx.batch, 50);

    const QByteArray influx = lines + "[influx]\n";
    const QByteArray url = "url = \"http://127.0.0.1:8086\"\n";
    const QByteArray db = "database = \"dpm\"\n";
    const struct {
        QByteArray text;
        const char* fault;
    } cases[] = {
        {"influx = 1\n" + lines, "f.toml:1: influx: must be a table [influx]"},
        {influx + db, "f.toml:5: influx: needs a url"},
        {influx + "url = \"ftp://h/\"\n" + db, "f.toml:6: influx.url: must be an http:// or"},
        {influx + "url = \"http:///write\"\n" + db, "f.toml:6: influx.url: must be an http://"},
        {influx + "url = \"127.0.0.1:8086\"\n" + db, "f.toml:6: influx.url: must be an http://"},
        {influx + "url = \"http://h:8086/?db=dpm\"\n" + db,
         "f.toml:6: influx.url: must be an http://"},
        {influx + "url = \"http://admin:secret@h:8086\"\n" + db,
         "f.toml:6: influx.url: must not hold a user or password"},
        {influx + url, "f.toml:5: influx: needs either database"},
        {influx + url + db + "bucket = \"b\"\norg = \"o\"\n",
         "f.toml:5: influx: needs either database"},
        {influx + url + "bucket = \"b\"\n", "f.toml:7: influx.bucket: needs org"},
        {influx + url + db + "org = \"o\"\n", "f.toml:8: influx.org: goes with bucket"},
        {influx + url + "database = \"\"\n", "f.toml:7: influx.database: must be 1 to 255"},
        {influx + url + db + "token = \"secret\"\n", "f.toml:8: influx.token: is not read from"},
        {influx + url + db + "measurement = \"1st\"\n", "f.toml:8: influx.measurement: must be"},
        {influx + url + db + "measurement = \"a,b\"\n", "f.toml:8: influx.measurement: must be"},
        {influx + url + db + "timeout_ms = 50\n",
         "f.toml:8: influx.timeout_ms: must be a whole number from 100 to 600000"},
        {influx + url + db + "batch = 0\n",
         "f.toml:8: influx.batch: must be a whole number from 1 to 10000"},
        {influx + url + db + "databse = \"x\"\n", "f.toml:8: influx.databse: unknown key"},
        {"[agent]\ncounter_confirm = 0\n" + lines,
         "f.toml:2: agent.counter_confirm: must be a whole number from 1 to 100"},
    };
    for (const auto& c : cases) {
        const auto r = parse_config(c.text, QStringLiteral("f.toml"));
        ASSERT_FALSE(r) << c.text.toStdString();
        EXPECT_TRUE(r.error().startsWith(QString::fromUtf8(c.fault)))
            << r.error().toStdString() << "\n  expected: " << c.fault;
        // Two of these texts contain the word, one as the password inside the address and one as a
        // token. Neither message may quote the value it refuses.
        EXPECT_FALSE(r.error().contains(QStringLiteral("secret"))) << "no secret in a message";
    }
}

// The store: on by default in the state folder, a folder and cap of its own.
TEST(AgentConfig, StoreTable) {
    const QByteArray lines = "[[line]]\ndevice = \"/dev/ttyUSB0\"\n[[line.meter]]\naddress = 1\n";
    // Without a [store] table the store is still on. Its folder stays empty here, which tells the
    // default place from a folder that was set.
    const auto plain = parse_config(lines, QStringLiteral("a.toml"));
    ASSERT_TRUE(plain) << plain.error().toStdString();
    EXPECT_TRUE(plain->store.enabled);
    EXPECT_TRUE(plain->store.folder.isEmpty());
    // The cap is held in bytes: 256 MiB shifted left by 20 bits are 268435456.
    EXPECT_EQ(plain->store.cap_bytes, qint64{256} << 20);
    EXPECT_EQ(plain->store.commit_window_ms, 0);

    const auto own = parse_config(lines + "[store]\nfolder = \"/srv/dpm/store\"\ncap_mib = 4096\n",
                                  QStringLiteral("b.toml"));
    ASSERT_TRUE(own) << own.error().toStdString();
    EXPECT_EQ(own->store.folder, QStringLiteral("/srv/dpm/store"));
    // 4096 MiB are 4294967296 bytes, which no longer fit in 32 bits; the shift must therefore be
    // done on a qint64.
    EXPECT_EQ(own->store.cap_bytes, qint64{4096} << 20);
    // The store has to be switched off explicitly, since leaving the table out keeps it on.
    const auto off = parse_config(lines + "[store]\nenabled = false\n", QStringLiteral("c.toml"));
    ASSERT_TRUE(off) << off.error().toStdString();
    EXPECT_FALSE(off->store.enabled);

    // Each number lies outside the range its message names: 8 is below 16, and 5000 is above 1000.
    // The folder is refused for being relative, and "cap" is unknown because the key carries its
    // unit, cap_mib.
    const struct {
        QByteArray text;
        const char* fault;
    } cases[] = {
        {"store = 1\n" + lines, "f.toml:1: store: must be a table [store]"},
        {lines + "[store]\nfolder = \"state\"\n", "f.toml:6: store.folder: must be an absolute"},
        {lines + "[store]\ncap_mib = 8\n",
         "f.toml:6: store.cap_mib: must be a whole number from 16 to 1048576"},
        {lines + "[store]\ncap = 100\n", "f.toml:6: store.cap: unknown key"},
        {lines + "[store]\ncommit_window_ms = 5000\n",
         "f.toml:6: store.commit_window_ms: must be a whole number from 0 to 1000"},
    };
    for (const auto& c : cases) {
        const auto r = parse_config(c.text, QStringLiteral("f.toml"));
        ASSERT_FALSE(r) << c.text.toStdString();
        // The message must start with the file, line and key; what follows the expected text is
        // left open.
        EXPECT_TRUE(r.error().startsWith(QString::fromUtf8(c.fault)))
            << r.error().toStdString() << "\n  expected: " << c.fault;
    }
}
