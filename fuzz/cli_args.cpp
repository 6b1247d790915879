// dpm-cli's command line from any bytes (arguments split at NUL): parsed or
// refused with a reason, and what parses names a usable link and command.

#include "app/frame_gap.h"
#include "cli_options.h"
#include "fuzz_support.h"

#include <vector>

using namespace dpm;

// Splits the input into arguments, has them parsed, then checks the options from the meter's
// address to each line's link. The register reader is tried last, on the same arguments, so it
// runs only for a command line that parsed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QStringList args;
    std::size_t begin = 0;
    // The loop runs to i == size so that the text after the last NUL becomes an argument too, and
    // testing i == size first keeps data[size] from being read. Empty input gives one empty
    // argument, and "a" followed by a NUL gives "a" and an empty one.
    for (std::size_t i = 0; i <= size; ++i)
        if (i == size || data[i] == 0) {
            args << QString::fromUtf8(reinterpret_cast<const char*>(data + begin),
                                      static_cast<qsizetype>(i - begin));
            begin = i + 1;
        }
    const auto options = cli::parse_options(args);
    if (!options) {
        fuzz::require(!options.error().isEmpty(), "a refused command line says why");
        return 0;
    }
    // Checked before the early return below, so the address must be in range even with --help.
    fuzz::require(options->address >= 1 && options->address <= 247,
                  "a meter's address, no broadcast");
    // --help, --version and --list-ports end the reading where they stand:
    // nothing after them is checked, and nothing is run.
    if (options->help || options->version || options->list_ports) return 0;
    fuzz::require(!options->gap_ms ||
                      (*options->gap_ms >= 0 && *options->gap_ms <= app::kGapLastMs),
                  "a gap is one a line is given");
    // The first line is kept apart from the further ones in the options; joined here, they all
    // pass the same checks.
    std::vector<cli::LineOptions> lines{options->line};
    lines.insert(lines.end(), options->more_lines.begin(), options->more_lines.end());
    for (const cli::LineOptions& l : lines) {
        fuzz::require(l.baud > 0, "the baud rate is positive");
        fuzz::require(l.link.tcp()
                          ? !l.link.host.isEmpty() && l.link.port > 0
                          : l.link.kind == app::LinkKind::DevicePath || l.link.com_port >= 1,
                      "a line's link names a gateway or a port");
        fuzz::require(!l.link.tcp() || (!l.rs485 && !l.low_latency),
                      "the adapter's modes only on a serial line");
        // A line that lists no addresses passes, as there is nothing to check.
        for (const link::DeviceAddress a : l.addresses)
            fuzz::require(a.value() >= 1 && a.value() <= 247, "a listed address is a meter's");
    }
    fuzz::require(options->more_lines.empty() || options->command == cli::Command::Poll,
                  "only a poll takes several lines");
    // Every argument is tried, whatever parse_options took it for; one that is no register is
    // passed over.
    for (const QString& a : args)
        if (const auto reg = cli::parse_register(a))
            fuzz::require(*reg >= 0 && *reg <= 65535, "a register is 0..65535");
    return 0;
}
