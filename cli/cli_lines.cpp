#include "cli_lines.h"

namespace dpm::cli {

link::LinkSettings line_settings(const Options& o, std::size_t index, link::PortDirectory& ports) {
    const LineOptions& l = index == 0 ? o.line : o.more_lines.at(index - 1);
    link::LinkSettings settings;
    settings.address = *link::DeviceAddress::from(o.address); // checked by the options
    settings.com_port = l.com_port;
    settings.baud = l.baud;
    settings.use_tcp = !l.tcp_host.isEmpty();
    settings.gap_ms = o.gap_ms.value_or(0);
    if (!l.device.isEmpty()) {
        const int port = device_port(static_cast<int>(index));
        ports.set(port, l.device);
        settings.com_port = port;
    }
    return settings;
}

} // namespace dpm::cli
