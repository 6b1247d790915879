#pragma once
// dpm-cli's advice after a gateway that answered in the other framing: the
// link's reason with the option that chooses the other one.

#include "link/link_settings.h"

#include <QString>

namespace dpm::cli {

// "网关似为Modbus TCP模式，请改用Modbus TCP连接（--mbap）", or for a gateway that
// passes RTU frames through "...（去掉 --mbap）".
QString gateway_reason(link::TcpProtocol wanted);

} // namespace dpm::cli
