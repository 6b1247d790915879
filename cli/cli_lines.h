#pragma once
// A line given on the command line made into link settings, and its TCP
// connection brought up.

#include "cli_options.h"
#include "link/line.h"
#include "link/port_directory.h"

namespace dpm::cli {

// The COM number the --device path of line `index` (0: the first) is listed
// under, clear of the system's ports for the lines after the first.
constexpr int device_port(int index) {
    return index == 0 ? 1 : 1000 + index;
}

// The settings of line `l` for the meter at `address`; a --device path is
// listed in `ports` under COM `device_port`.
link::LinkSettings line_settings(const LineOptions& l, int address, link::PortDirectory& ports,
                                 int device_port);

} // namespace dpm::cli
