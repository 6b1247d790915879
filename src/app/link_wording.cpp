/*
 * Words link failures, with the front end's advice replacing the link's text when a gateway uses
 * the other framing. The advice is a single static function that GatewayAdviceScope swaps in and
 * out.
 */
#include "app/link_wording.h"

namespace dpm::app {

namespace {
GatewayAdvice& advice() {
    static GatewayAdvice current;
    return current;
}
} // namespace

GatewayAdviceScope::GatewayAdviceScope(GatewayAdvice a)
    : previous_(std::exchange(advice(), std::move(a))) {}

GatewayAdviceScope::~GatewayAdviceScope() {
    // Scopes must end in reverse order of their making, or an older advice replaces one still in
    // use.
    advice() = std::move(previous_);
}

std::optional<link::TcpProtocol> wanted_protocol(const link::LinkFault& fault) {
    switch (fault.error) {
    case link::LinkError::GatewayModbusTcp:
        return link::TcpProtocol::ModbusTcp;
    case link::LinkError::GatewayRtuOverTcp:
        return link::TcpProtocol::RtuOverTcp;
    default:
        return std::nullopt;
    }
}

QString describe(const link::LinkFault& fault) {
    // An empty std::function tests false, so without advice the link's words are used.
    if (const auto wanted = wanted_protocol(fault); wanted && advice()) return advice()(*wanted);
    return link::describe(fault);
}

QString reason_line(const link::LinkFault& fault) {
    const QString line = link::reason_line(fault);
    if (line.isEmpty() || !wanted_protocol(fault)) return line;
    return QLatin1Char('\n') + app::describe(fault);
}

} // namespace dpm::app
