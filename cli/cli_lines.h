#pragma once
// A line given on the command line made into link settings, and its TCP
// connection brought up.

#include "cli_options.h"
#include "link/line.h"
#include "link/port_directory.h"

#include <cstddef>

namespace dpm::cli {

// The COM number the --device path of line `index` (0: the first) is listed
// under, clear of the system's ports for the lines after the first.
constexpr int device_port(int index) {
    return index == 0 ? 1 : 1000 + index;
}

// The settings of the command's line `index` (0: `o.line`, then `o.more_lines`
// in turn) for the meter of --addr, with the options every line shares (the
// gap); a --device path is listed in `ports` under COM `device_port(index)`.
link::LinkSettings line_settings(const Options& o, std::size_t index, link::PortDirectory& ports);

} // namespace dpm::cli
