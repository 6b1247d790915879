/*
 * Turns one line of the command line and a meter address into link settings, listing a device path
 * in the port directory under a COM number.
 */
#include "cli_lines.h"

namespace dpm::cli {

link::LinkSettings line_settings(const LineOptions& l, int address, link::PortDirectory& ports,
                                 int device_port) {
    link::LinkSettings settings;
    settings.address = *link::DeviceAddress::from(address); // checked by the options
    settings.com_port = l.com_port;
    settings.baud = l.baud;
    settings.use_tcp = !l.tcp_host.isEmpty();
    // The listed number replaces com_port, which still holds its default of 1 when --device was
    // given.
    if (!l.device.isEmpty()) {
        ports.set(device_port, l.device);
        settings.com_port = device_port;
    }
    return settings;
}

} // namespace dpm::cli
