#pragma once
// A line given on the command line made into link settings, and its TCP
// connection brought up.

#include "cli_options.h"
#include "link/line.h"
#include "link/port_directory.h"

#include <cstddef>

namespace dpm::cli {

// The settings of the command's line `index` (0: `o.line`, then `o.more_lines`
// in turn) for the meter of --addr, with the options every line shares (the
// gap); a --device path is listed in `ports` under a COM number of its own.
link::LinkSettings line_settings(const Options& o, std::size_t index);

} // namespace dpm::cli
