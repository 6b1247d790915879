#pragma once
// Where a line's meters are reached, read once from the text a person gives:
// a serial port by its COM name ("COM3") or its device path
// ("/dev/ttyUSB0"), or a TCP gateway by host and port ("192.168.1.20:502",
// "[fe80::1]:502" for IPv6), which takes RTU frames as they are or
// translates them to Modbus TCP. dpm-cli's --port, --device and --tcp, the
// agent's device and tcp, dpm-meter's --tcp and the link bar's host and port
// boxes all read it here, and word its faults in their own terms.

#include "link/link_settings.h"
#include "platform/result.h"

#include <QString>

#include <optional>

namespace dpm::app {

enum class LinkKind { ComName, DevicePath, RtuOverTcp, ModbusTcp };

struct Endpoint {
    LinkKind kind = LinkKind::ComName;
    int com_port = 1; // ComName: n of "COMn"
    QString device;   // DevicePath
    QString host;     // TCP: a name or an address, IPv6 without its brackets
    quint16 port = 0; // TCP

    bool tcp() const { return kind == LinkKind::RtuOverTcp || kind == LinkKind::ModbusTcp; }
    bool serial() const { return !tcp(); }
    // The framing of a TCP link (RTU over TCP for a serial one).
    link::TcpProtocol protocol() const {
        return kind == LinkKind::ModbusTcp ? link::TcpProtocol::ModbusTcp
                                           : link::TcpProtocol::RtuOverTcp;
    }
    // A TCP endpoint the same but for its framing.
    Endpoint with_protocol(link::TcpProtocol protocol) const;
    // "COM3", "/dev/ttyUSB0", "192.168.1.20:502", "[::1]:502": as it is read.
    QString name() const;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

enum class EndpointError {
    Empty,
    BadComName, // "COM" without a number from 1
    NoPort,     // a host without ":PORT"
    EmptyHost,  // ":502", "[]:502"
    BadHost,    // an IPv6 address without brackets, a bracket not closed, a blank
    NotIpv6,    // brackets around anything but an IPv6 address: "[gw]:502"
    BadPort,    // not a number from 1 to 65535 (0 too, where it may be)
    NotSerial,  // a serial port was asked for
    NotTcp,     // a host and port were asked for
};

// What a text may name where it is read.
enum class Expect { Any, Serial, Tcp };

struct EndpointRules {
    Expect expect = Expect::Any;
    // The framing a TCP text stands for; the text itself does not say.
    link::TcpProtocol protocol = link::TcpProtocol::RtuOverTcp;
    // Port 0 for "any free port": only a server listening takes it.
    bool any_port = false;
};

// "COMn" (any case), a path (beginning with / or .), else HOST:PORT.
Result<Endpoint, EndpointError> parse_endpoint(const QString& text, EndpointRules rules = {});
// A host and a port from boxes of their own (the link bar's): the host may be
// an IPv6 address with or without its brackets.
Result<Endpoint, EndpointError> tcp_endpoint(const QString& host, const QString& port,
                                             EndpointRules rules = {});
// What is wrong, for an English command line or log ("HOST:PORT needs a host").
QString explain(EndpointError error);

// The framing's name wherever it is written for a machine or typed by a
// person: "rtu-over-tcp" or "modbus-tcp" (the agent's `protocol`, the
// settings file).
QString protocol_name(link::TcpProtocol protocol);
std::optional<link::TcpProtocol> protocol_from_name(const QString& name);
// As the operator sees it: "RTU over TCP", "Modbus TCP".
QString protocol_label(link::TcpProtocol protocol);
// The port such a gateway usually serves: 502 for Modbus TCP, which is
// registered for it; 30000 for RTU over TCP, the default of the tool's own
// gateways since its first version.
quint16 usual_port(link::TcpProtocol protocol);

// "host:port", an IPv6 address in brackets.
QString host_port_text(const QString& host, int port);

} // namespace dpm::app
