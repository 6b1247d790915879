#pragma once
// The agent's advice after a gateway that answered in the other framing: the
// link's reason with the line's configuration key that chooses the other one.

#include "link/link_settings.h"

#include <QString>

namespace dpm::agent {

// "网关似为Modbus TCP模式，请改用Modbus TCP连接（[[line]] 中写 protocol = "modbus-tcp"）"
QString gateway_reason(link::TcpProtocol wanted);

} // namespace dpm::agent
