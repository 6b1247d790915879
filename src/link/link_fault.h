#pragma once
// Why an exchange with the meter failed, with what the caller needs to word
// it: the kind of failure and, for a port, the port's own reason and name.

#include "link/serial_device.h"
#include "platform/result.h"

#include <QString>

namespace dpm::link {

enum class LinkError {
    Busy,         // another exchange is in flight on the line
    NoPort,       // no serial port chosen
    BadRequest,   // the request cannot be encoded
    Port,         // the serial port cannot be used (see `port`)
    NotConnected, // the TCP link is down
    NoReply,
    BadReply, // CRC, length or parity
    Aborted,  // stopped by the operator or by the window's end
    // The TCP gateway answered in the other framing: it seems to be set to
    // Modbus TCP while we speak RTU over TCP, or the other way round.
    GatewayModbusTcp,
    GatewayRtuOverTcp,
};

struct LinkFault {
    LinkFault(LinkError e = LinkError::NoReply, PortError p = PortError::None, QString w = {})
        : error(e), port(p), where(std::move(w)) {}
    LinkError error;
    PortError port;
    QString where; // the port's device path or "COMn"
    friend bool operator==(const LinkFault&, const LinkFault&) = default;
};

template <class T> using LinkResult = Result<T, LinkFault>;

inline Failed<LinkFault> fault(LinkError error, PortError port = PortError::None,
                               QString where = {}) {
    return {LinkFault(error, port, std::move(where))};
}

QString describe(LinkError error);
QString describe(PortError error);
// "仪表无回复", or for a port "串口被占用：/dev/ttyUSB0".
QString describe(const LinkFault& fault);
// A line to put under a failure message when the reason is not the meter's
// silence (a port that is missing, busy or lost; a TCP link that is down; a
// gateway in the other mode):
// "\n" and the reason, else empty.
QString reason_line(const LinkFault& fault);

} // namespace dpm::link
