// Where a line's meters are, as every front end reads it from text: serial
// ports by COM name or path, gateways by host and port with their framing,
// and the texts refused with the reason.

#include "app/endpoint.h"

#include <gtest/gtest.h>

using namespace dpm::app;
using dpm::link::TcpProtocol;

namespace {
// Sets the number alone and leaves the kind as a default Endpoint has it, so the COM cases below
// rest on that default.
Endpoint com(int n) {
    Endpoint e;
    e.com_port = n;
    return e;
}
Endpoint path(const char* p) {
    Endpoint e;
    e.kind = LinkKind::DevicePath;
    e.com_port = 0;
    e.device = QString::fromUtf8(p);
    return e;
}
// The host goes in without brackets, as the parser is expected to store it. The framing defaults
// to RTU over TCP, which is what the gateway cases with empty rules expect; a case read under
// Modbus TCP rules has to pass its kind.
Endpoint gateway(const char* host, quint16 port, LinkKind kind = LinkKind::RtuOverTcp) {
    Endpoint e;
    e.kind = kind;
    e.com_port = 0;
    e.host = QString::fromUtf8(host);
    e.port = port;
    return e;
}
} // namespace

TEST(Endpoint, AcceptedTextsAndWhatTheyName) {
    const EndpointRules modbus{Expect::Any, TcpProtocol::ModbusTcp};
    const struct {
        const char* text;
        EndpointRules rules;
        Endpoint read;
        const char* name; // as it is shown again
    } cases[] = {
        {"COM1", {}, com(1), "COM1"},
        {"com12", {}, com(12), "COM12"},
        {"COM003", {}, com(3), "COM3"},
        {"/dev/ttyUSB0", {}, path("/dev/ttyUSB0"), "/dev/ttyUSB0"},
        // by-path links hold colons: a path is never read as a host
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
         {},
         path("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"),
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"},
        {"./meter", {Expect::Serial}, path("./meter"), "./meter"},
        {"192.168.1.20:30000", {}, gateway("192.168.1.20", 30000), "192.168.1.20:30000"},
        {"192.168.1.20:502", modbus, gateway("192.168.1.20", 502, LinkKind::ModbusTcp),
         "192.168.1.20:502"},
        {"gw.site.example:4001",
         {Expect::Tcp},
         gateway("gw.site.example", 4001),
         "gw.site.example:4001"},
        {"[::1]:502", {}, gateway("::1", 502), "[::1]:502"},
        {"[fe80::1%eth0]:502", {}, gateway("fe80::1%eth0", 502), "[fe80::1%eth0]:502"},
        {"[::ffff:192.0.2.1]:502", {}, gateway("::ffff:192.0.2.1", 502), "[::ffff:192.0.2.1]:502"},
        {"[1:2:3:4:5:6:7:8]:502", {}, gateway("1:2:3:4:5:6:7:8", 502), "[1:2:3:4:5:6:7:8]:502"},
        {"[::]:9464", {}, gateway("::", 9464), "[::]:9464"},
        {" 10.0.0.5:65535 ", {}, gateway("10.0.0.5", 65535), "10.0.0.5:65535"},
        {"127.0.0.1:0",
         {Expect::Tcp, TcpProtocol::RtuOverTcp, true},
         gateway("127.0.0.1", 0),
         "127.0.0.1:0"},
        {"computer:502", {}, gateway("computer", 502), "computer:502"}, // not a COM name
    };
    for (const auto& c : cases) {
        const auto e = parse_endpoint(QString::fromUtf8(c.text), c.rules);
        // An ASSERT, since the lines after it dereference the result; it leaves the whole test, so
        // later cases aren't run.
        ASSERT_TRUE(e) << c.text << ": " << explain(e.error()).toStdString();
        EXPECT_EQ(*e, c.read) << c.text;
        EXPECT_EQ(e->name(), QString::fromUtf8(c.name)) << c.text;
    }
}

// Where several reasons could fit, the table fixes which one is given. "COM" is a bad COM name and
// not a host without a port; "[]:502" is an empty host and "[ ]:502" a bad one, though neither
// holds an IPv6 address; "h: 502" is a bad port, as blanks are dropped at the ends of the text but
// not before the port.
TEST(Endpoint, RefusedTextsSayWhy) {
    const struct {
        const char* text;
        EndpointRules rules;
        EndpointError error;
    } cases[] = {
        {"", {}, EndpointError::Empty},
        {"   ", {}, EndpointError::Empty},
        {"COM", {}, EndpointError::BadComName},
        {"COM0", {}, EndpointError::BadComName},
        {"COM99999999", {}, EndpointError::BadComName},
        {"gateway", {}, EndpointError::NoPort},
        {"[::1]", {}, EndpointError::NoPort},
        {":502", {}, EndpointError::EmptyHost},
        {"[]:502", {}, EndpointError::EmptyHost},
        {"fe80::1:502", {}, EndpointError::BadHost}, // a port or the address's last group?
        {"[::1:502", {}, EndpointError::BadHost},
        {"[::1]502", {}, EndpointError::BadHost},
        {"my host:502", {}, EndpointError::BadHost},
        {"[ ]:502", {}, EndpointError::BadHost},
        // Brackets hold an IPv6 address: a name in them would be looked up and shown without.
        {"[gw]:502", {}, EndpointError::NotIpv6},
        {"[127.0.0.1]:502", {}, EndpointError::NotIpv6},
        {"[1:2:3]:502", {}, EndpointError::NotIpv6},
        {"[1:2:3:4:5:6:7:8:9]:502", {}, EndpointError::NotIpv6},
        {"[1::2::3]:502", {}, EndpointError::NotIpv6},
        {"[12345::1]:502", {}, EndpointError::NotIpv6},
        {"[1.2.3.4::]:502", {}, EndpointError::NotIpv6},
        {"[fe80::1%]:502", {}, EndpointError::NotIpv6},
        {"h:", {}, EndpointError::BadPort},
        {"h:0", {}, EndpointError::BadPort}, // only a server listens on "any port"
        {"h:65536", {}, EndpointError::BadPort},
        {"h:+502", {}, EndpointError::BadPort},
        {"h:0x1F6", {}, EndpointError::BadPort},
        {"h: 502", {}, EndpointError::BadPort},
        {"h:5020000", {}, EndpointError::BadPort},
        {"h:502", {Expect::Serial}, EndpointError::NotSerial},
        {"ttyUSB0", {Expect::Serial}, EndpointError::NotSerial},
        {"COM3", {Expect::Tcp}, EndpointError::NotTcp},
        {"/dev/ttyUSB0", {Expect::Tcp}, EndpointError::NotTcp},
    };
    for (const auto& c : cases) {
        const auto e = parse_endpoint(QString::fromUtf8(c.text), c.rules);
        ASSERT_FALSE(e) << c.text << " read as " << e->name().toStdString();
        EXPECT_EQ(e.error(), c.error) << c.text << ": " << explain(e.error()).toStdString();
        EXPECT_FALSE(explain(e.error()).isEmpty());
    }
}

// The link bar's two boxes: the host may be an IPv6 address as it is written
// anywhere, with or without brackets.
TEST(Endpoint, HostAndPortFromBoxesOfTheirOwn) {
    // With the port in a box of its own, "::1" is clear without brackets, whereas "fe80::1:502" as
    // one text is refused above. A port left out is told apart from a wrong one: NoPort for "",
    // BadPort for "abc" and 70000.
    const struct {
        const char* host;
        const char* port;
        // Decides how a row is checked: with a value the boxes must be read as it, with nullopt
        // they must be refused with the error beside it. The rows that are read leave that error
        // at {}, and the loop ignores it.
        std::optional<Endpoint> read;
        EndpointError error;
    } cases[] = {
        {"192.168.1.200", "30000", gateway("192.168.1.200", 30000), {}},
        {" ::1 ", "502", gateway("::1", 502), {}},
        {"[::1]", "502", gateway("::1", 502), {}},
        {"", "30000", std::nullopt, EndpointError::EmptyHost},
        {"[]", "30000", std::nullopt, EndpointError::EmptyHost},
        {"10.0.0.1", "", std::nullopt, EndpointError::NoPort},
        {"10.0.0.1", "abc", std::nullopt, EndpointError::BadPort},
        {"10.0.0.1", "70000", std::nullopt, EndpointError::BadPort},
        {"10.0 .0.1", "502", std::nullopt, EndpointError::BadHost},
    };
    for (const auto& c : cases) {
        const auto e = tcp_endpoint(QString::fromUtf8(c.host), QString::fromUtf8(c.port));
        if (c.read) {
            ASSERT_TRUE(e) << c.host << ' ' << c.port;
            EXPECT_EQ(*e, *c.read) << c.host << ' ' << c.port;
        } else {
            ASSERT_FALSE(e) << c.host << ' ' << c.port;
            EXPECT_EQ(e.error(), c.error) << c.host << ' ' << c.port;
        }
    }
    // The rows above pass no rules and get RTU over TCP; here the framing in the third argument
    // must reach the endpoint.
    const auto framed = tcp_endpoint(QStringLiteral("h"), QStringLiteral("502"),
                                     {Expect::Tcp, TcpProtocol::ModbusTcp});
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->protocol(), TcpProtocol::ModbusTcp);
}

// One spelling of the framing wherever it is written.
TEST(Endpoint, TheFramingsNamesAndPorts) {
    // The round trip alone would still pass if both functions changed a spelling together, so the
    // two names are also written out below.
    for (const TcpProtocol p : {TcpProtocol::RtuOverTcp, TcpProtocol::ModbusTcp})
        EXPECT_EQ(protocol_from_name(protocol_name(p)), p);
    EXPECT_EQ(protocol_name(TcpProtocol::ModbusTcp), QStringLiteral("modbus-tcp"));
    EXPECT_EQ(protocol_name(TcpProtocol::RtuOverTcp), QStringLiteral("rtu-over-tcp"));
    // Names match exactly: another case, an underscore for the hyphen or an empty text is no
    // framing, and none of them falls back to a default.
    for (const char* other : {"", "Modbus-TCP", "modbus_tcp", "mbap", "rtu"})
        EXPECT_FALSE(protocol_from_name(QString::fromUtf8(other))) << other;

    const Endpoint tcp = gateway("h", 502);
    EXPECT_EQ(tcp.with_protocol(TcpProtocol::ModbusTcp).kind, LinkKind::ModbusTcp);
    // The name leaves the framing out, so two endpoints that differ in framing alone show the same
    // text.
    EXPECT_EQ(tcp.with_protocol(TcpProtocol::ModbusTcp).name(), tcp.name());
    EXPECT_EQ(com(2).with_protocol(TcpProtocol::ModbusTcp), com(2)) << "a serial port has none";
}
