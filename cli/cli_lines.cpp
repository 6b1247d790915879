/*
 * Combines one line's own options with the shared address and gap; needs Options that
 * parse_options accepted, since the address is dereferenced untested, and at() throws past the
 * last line.
 */
#include "cli_lines.h"

#include "app/line_endpoint.h"

namespace dpm::cli {

link::LinkSettings line_settings(const Options& o, std::size_t index) {
    const LineOptions& l = index == 0 ? o.line : o.more_lines.at(index - 1);
    link::LinkSettings settings;
    settings.address = *link::DeviceAddress::from(o.address); // checked by the options
    settings.baud = l.baud;
    settings.gap_ms = o.gap_ms.value_or(0);
    settings.rs485 = l.rs485;
    settings.low_latency = l.low_latency;
    return app::with_endpoint(settings, l.link);
}

} // namespace dpm::cli
