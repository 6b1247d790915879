/*
 * Pairs the link's reason with the matching switch; wanted is the framing to change to, not the
 * one in use.
 */
#include "gateway_advice.h"

#include "link/link_fault.h"

namespace dpm::cli {

QString gateway_reason(link::TcpProtocol wanted) {
    const bool mbap = wanted == link::TcpProtocol::ModbusTcp;
    return link::describe(mbap ? link::LinkError::GatewayModbusTcp
                               : link::LinkError::GatewayRtuOverTcp) +
           (mbap ? QStringLiteral("（--mbap）") : QStringLiteral("（去掉 --mbap）"));
}

} // namespace dpm::cli
