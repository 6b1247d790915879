#pragma once
// Command line of dpm-cli: where the meter is, and what to do.

#include "app/endpoint.h"
#include "link/link_settings.h"
#include "platform/result.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include <optional>

namespace dpm::cli {

enum class Command {
    Read,
    Write,
    Poll,
    Check,
    Pq,
    Harmonics,
    ParamsRead,
    ParamsWrite,
    ParamsDiff,
    Records,
    Scan
};
enum class Output { Csv, Json };
enum class Kind { Int16, Int32, Float };

// One line to meters.
struct LineOptions {
    app::Endpoint link; // --port, --device or --tcp (with --mbap); COM1 when none is given
    int baud = 9600;
    // Serial lines: --rs485[=BEFORE_MS,AFTER_MS] and --low-latency.
    std::optional<link::Rs485Mode> rs485;
    bool low_latency = false;
    // poll: the meters polled in turn; params write: the meters it is rolled
    // out to (empty: the one of --addr)
    std::vector<link::DeviceAddress> addresses;

    // "/dev/ttyUSB0", "COM3" or "host:port", as the operator gave it.
    QString name() const { return link.name(); }
};

struct Options {
    // --port, --device or --tcp begins a line; --baud, --address, --mbap,
    // --rs485 and --low-latency after it are that line's (before the first,
    // the first line's). Only a poll takes more than one line.
    LineOptions line;
    std::vector<LineOptions> more_lines;

    int address = 1;
    bool trace = false; // every frame on stderr, as the traffic monitor shows it
    bool quiet = false; // no progress line, even on a terminal
    bool help = false;
    bool version = false;
    bool list_ports = false; // the COM names and their devices (for the shell completion)
    Command command = Command::Read;
    long start = 0;
    int count = 0;
    double value = 0;
    Kind kind = Kind::Int16;

    // poll
    QString interval;   // delay text between polls; empty: one poll (or back to back with --count)
    int poll_count = 1; // 0: until interrupted
    Output output = Output::Csv;
    QString xlsx;    // workbook written after the last poll (or the acquisition)
    QString journal; // folder of the day's history journal; empty: none

    // records: the file each record is appended to as it arrives, and whether to continue it
    QString out_file;
    bool resume = false;

    // params write: the file of rows, and whether to print the requests instead
    QString params_file;
    bool dry_run = false;

    // pq: the journal files
    QStringList pq_files;
    double nominal_u = 230; // check, pq: the supply's nominal phase voltage

    // scan: the rates and addresses tried (empty: the usual rates, 1..247)
    std::vector<int> scan_rates;
    std::vector<std::uint8_t> scan_addresses;
    // scan: how long a silent address is waited for (100 ms unless given);
    // a poll by address list: per read (1000 ms unless given)
    std::optional<int> timeout_ms;
    // Silence added before each request on every line the command opens
    // (0..10000 ms); none given: 0.
    std::optional<int> gap_ms;

    // harmonics: the phases printed (1..3); all three are read
    QList<int> phases{1, 2, 3};
};

// Polled by address list or over several lines: a row names its meter.
inline bool bus_poll(const Options& o) {
    return o.command == Command::Poll && (!o.line.addresses.empty() || !o.more_lines.empty());
}

// Parses the arguments after the program name; the reason when they cannot be used.
Result<Options> parse_options(const QStringList& args);
// Decimal or 0x-hex register number 0..65535.
std::optional<long> parse_register(const QString& text);
QString usage();

} // namespace dpm::cli
