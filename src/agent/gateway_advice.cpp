/*
 * Joins the link's own description of the framing error with the protocol setting to write; the
 * wanted framing, not the one in use, selects both parts.
 */
#include "agent/gateway_advice.h"

#include "app/endpoint.h"
#include "link/link_fault.h"

namespace dpm::agent {

QString gateway_reason(link::TcpProtocol wanted) {
    const link::LinkError error = wanted == link::TcpProtocol::ModbusTcp
                                      ? link::LinkError::GatewayModbusTcp
                                      : link::LinkError::GatewayRtuOverTcp;
    return link::describe(error) +
           QStringLiteral("（[[line]] 中写 protocol = \"%1\"）").arg(app::protocol_name(wanted));
}

} // namespace dpm::agent
