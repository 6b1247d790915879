/*
 * Turns typed text into an Endpoint or one EndpointError, and endpoints back into text.
 * parse_endpoint tries a COM name, then a path, and hands the rest to host_and_port, which splits
 * host from port; tcp_endpoint gets the two already split. Both ways end in tcp_from, which looks
 * at the host before the port, so with both wrong the host's fault is reported. The framing is
 * never read from an endpoint's text: it comes from the rules.
 */
#include "app/endpoint.h"

#include <QRegularExpression>

namespace dpm::app {

namespace {

// ASCII digits only, where QChar::isDigit() would let other scripts' digits through. Empty text is
// refused, so "gw:" ends as BadPort.
bool all_digits(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Digits only: toInt() would also take "+502", " 502" and "0x1F6".
std::optional<quint16> port_of(QStringView text, bool any_port) {
    // Five characters are enough for 65535 and keep toInt() far from overflow. Leading zeros
    // count: "00502" is 502, "000502" is refused.
    if (!all_digits(text) || text.size() > 5) return std::nullopt;
    const int port = text.toInt();
    if (port > 65535 || (port == 0 && !any_port)) return std::nullopt;
    return static_cast<quint16>(port);
}

bool has_blank(QStringView text) {
    for (const QChar c : text)
        if (c.isSpace()) return true;
    return false;
}

bool hex_group(QStringView g) {
    if (g.isEmpty() || g.size() > 4) return false;
    for (const QChar c : g)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

bool ipv4_literal(QStringView text) {
    const auto parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    // split() keeps empty parts, so "1..2.3" has four and fails on the empty one. Leading zeros
    // are read as decimal: "010" is 10.
    for (const QStringView p : parts)
        if (!all_digits(p) || p.size() > 3 || p.toInt() > 255) return false;
    return true;
}

// The groups of one side of "::" (none when it is empty); -1 when one is no group.
int groups(QStringView side, bool last) {
    if (side.isEmpty()) return 0;
    // Empty parts are kept here too: a stray single colon, as in "1:" or ":1", gives an empty
    // group and so -1.
    const auto parts = side.split(QLatin1Char(':'));
    int n = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (last && i == parts.size() - 1 && ipv4_literal(parts[i]))
            n += 2; // "::ffff:192.0.2.1": the last 32 bits written as IPv4
        else if (hex_group(parts[i]))
            ++n;
        else
            return -1;
    }
    return n;
}

// "fe80::1", "::ffff:192.0.2.1", "fe80::1%eth0": what goes between brackets.
// A name there would be looked up by the system without them, and shown so.
bool ipv6_literal(QStringView text) {
    // The zone is cut off before the groups are counted, as it is free text: anything goes but an
    // empty one or one with a blank.
    const auto percent = text.indexOf(QLatin1Char('%'));
    if (percent >= 0) {
        const QStringView zone = text.mid(percent + 1);
        if (zone.isEmpty() || has_blank(zone)) return false;
        text = text.left(percent);
    }
    const auto gap = text.indexOf(QStringLiteral("::"));
    // Without "::" nothing is left out, so all eight groups must be written.
    if (gap < 0) return groups(text, true) == 8;
    const QStringView before = text.left(gap), after = text.mid(gap + 2);
    if (after.contains(QStringLiteral("::"))) return false;
    const int b = groups(before, false), a = groups(after, true);
    return b >= 0 && a >= 0 && b + a <= 7;
}

Result<Endpoint, EndpointError> tcp_from(QString host, QStringView port, EndpointRules rules) {
    if (host.isEmpty()) return failed(EndpointError::EmptyHost);
    if (has_blank(host)) return failed(EndpointError::BadHost);
    const auto number = port_of(port, rules.any_port);
    if (!number) return failed(EndpointError::BadPort);
    Endpoint e;
    e.kind =
        rules.protocol == link::TcpProtocol::ModbusTcp ? LinkKind::ModbusTcp : LinkKind::RtuOverTcp;
    // An Endpoint starts with com_port 1, and operator== compares that field too: every TCP
    // endpoint made here carries the same 0.
    e.com_port = 0;
    e.host = std::move(host);
    e.port = *number;
    return e;
}

Result<Endpoint, EndpointError> host_and_port(const QString& text, EndpointRules rules) {
    if (text.startsWith(QLatin1Char('['))) {
        const auto close = text.indexOf(QLatin1Char(']'));
        if (close < 0) return failed(EndpointError::BadHost);
        // The text between the brackets: in "[::1]:502" `close` is 4, and three characters from
        // index 1 give "::1".
        const QString host = text.mid(1, close - 1);
        const QStringView rest = QStringView(text).mid(close + 1);
        if (rest.isEmpty()) return failed(EndpointError::NoPort);
        if (!rest.startsWith(QLatin1Char(':'))) return failed(EndpointError::BadHost);
        // Empty and blank hosts are let through on purpose: tcp_from answers them with EmptyHost
        // and BadHost, which say more than NotIpv6.
        if (!host.isEmpty() && !has_blank(host) && !ipv6_literal(host))
            return failed(EndpointError::NotIpv6);
        return tcp_from(host, rest.mid(1), rules);
    }
    // Splitting at the last colon leaves any other colon in the host, where the test below finds
    // it.
    const auto colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return failed(EndpointError::NoPort);
    const QString host = text.left(colon);
    // "fe80::1:502" could end in a port or not: only brackets say.
    if (host.contains(QLatin1Char(':'))) return failed(EndpointError::BadHost);
    return tcp_from(host, QStringView(text).mid(colon + 1), rules);
}

} // namespace

Endpoint Endpoint::with_protocol(link::TcpProtocol p) const {
    Endpoint e = *this;
    // A serial endpoint comes back unchanged; setting a framing would turn it into a TCP one
    // without a host.
    if (tcp())
        e.kind = p == link::TcpProtocol::ModbusTcp ? LinkKind::ModbusTcp : LinkKind::RtuOverTcp;
    return e;
}

QString Endpoint::name() const {
    switch (kind) {
    case LinkKind::ComName:
        return QStringLiteral("COM") + QString::number(com_port);
    case LinkKind::DevicePath:
        return device;
    case LinkKind::RtuOverTcp:
    case LinkKind::ModbusTcp:
        break;
    }
    // The stored host has no brackets. A colon in it marks an IPv6 address, and putting them back
    // lets parse_endpoint read the result again.
    const QString h =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return h + QLatin1Char(':') + QString::number(port);
}

Result<Endpoint, EndpointError> parse_endpoint(const QString& given, EndpointRules rules) {
    const QString text = given.trimmed();
    if (text.isEmpty()) return failed(EndpointError::Empty);
    // The digits are optional so that a bare "COM" is answered with BadComName instead of passing
    // for a host. "COM3:502" does not match and is read as host and port.
    static const QRegularExpression com(QStringLiteral("^COM(\\d*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const bool path = text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('.'));
    if (const auto m = com.match(text); m.hasMatch()) {
        if (rules.expect == Expect::Tcp) return failed(EndpointError::NotTcp);
        const QString digits = m.captured(1);
        // Over six digits count as 0, as does the empty capture of "COM", so one test below
        // refuses both along with "COM0". "COM007" is 7.
        const int n = digits.size() <= 6 ? digits.toInt() : 0;
        if (n < 1) return failed(EndpointError::BadComName);
        Endpoint e;
        e.kind = LinkKind::ComName;
        e.com_port = n;
        return e;
    }
    if (path) {
        if (rules.expect == Expect::Tcp) return failed(EndpointError::NotTcp);
        Endpoint e;
        e.kind = LinkKind::DevicePath;
        e.com_port = 0;
        e.device = text;
        return e;
    }
    if (rules.expect == Expect::Serial) return failed(EndpointError::NotSerial);
    return host_and_port(text, rules);
}

Result<Endpoint, EndpointError> tcp_endpoint(const QString& host_text, const QString& port_text,
                                             EndpointRules rules) {
    QString host = host_text.trimmed();
    // Brackets are taken off only as a pair. A bare "fe80::1" is fine here, unlike in
    // host_and_port, because the port has its own box and no colon has to be told apart.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty()) return failed(EndpointError::EmptyHost);
    const QString port = port_text.trimmed();
    // Tested before tcp_from, which would call an empty port BadPort.
    if (port.isEmpty()) return failed(EndpointError::NoPort);
    return tcp_from(host, port, rules);
}

QString explain(EndpointError error) {
    switch (error) {
    case EndpointError::Empty:
        return QStringLiteral("nothing given");
    case EndpointError::BadComName:
        return QStringLiteral("a COM name takes a number from 1 (COM3)");
    case EndpointError::NoPort:
        return QStringLiteral("HOST:PORT needs a port");
    case EndpointError::EmptyHost:
        return QStringLiteral("HOST:PORT needs a host");
    case EndpointError::BadHost:
        return QStringLiteral("the host cannot be read (an IPv6 address goes in brackets: "
                              "[fe80::1]:502)");
    case EndpointError::NotIpv6:
        return QStringLiteral("brackets hold an IPv6 address only ([fe80::1]:502; a name or an "
                              "IPv4 address goes without them)");
    case EndpointError::BadPort:
        return QStringLiteral("the port must be a number from 1 to 65535");
    case EndpointError::NotSerial:
        return QStringLiteral("a serial port is needed: a COM name or a device path");
    case EndpointError::NotTcp:
        return QStringLiteral("HOST:PORT is needed");
    }
    return {};
}

QString protocol_name(link::TcpProtocol protocol) {
    return protocol == link::TcpProtocol::ModbusTcp ? QStringLiteral("modbus-tcp")
                                                    : QStringLiteral("rtu-over-tcp");
}

// The exact, case-sensitive inverse of protocol_name; any other text, the empty one included,
// gives nullopt rather than a default framing.
std::optional<link::TcpProtocol> protocol_from_name(const QString& name) {
    if (name == QLatin1String("rtu-over-tcp")) return link::TcpProtocol::RtuOverTcp;
    if (name == QLatin1String("modbus-tcp")) return link::TcpProtocol::ModbusTcp;
    return std::nullopt;
}

QString protocol_label(link::TcpProtocol protocol) {
    return protocol == link::TcpProtocol::ModbusTcp ? QStringLiteral("Modbus TCP")
                                                    : QStringLiteral("RTU over TCP");
}

quint16 usual_port(link::TcpProtocol protocol) {
    return protocol == link::TcpProtocol::ModbusTcp ? 502 : 30000;
}

// The same form as Endpoint::name(), for a host and port not held in an Endpoint; the port's range
// is not checked.
QString host_port_text(const QString& host, int port) {
    const QString h =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return h + QLatin1Char(':') + QString::number(port);
}

} // namespace dpm::app
