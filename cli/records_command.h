#pragma once
// dpm-cli records: the records window's download without the window.
// Progress goes to stderr (records, pages, bytes a second, time left); with
// --out each record is appended to the file as it arrives (CSV with a header
// naming the quantities, or JSON lines) and flushed after every block, so an
// interrupted download loses nothing already received; --resume continues
// such a file from the first record it lacks. --xlsx writes the record table
// as the window's export does. Ctrl-C stops after the current block.

#include "cli_options.h"

#include <qcoro/qcorotask.h>

class QTextStream;

namespace dpm::app {
struct AppContext;
}

namespace dpm::cli {

class TerminalProgress;

// Exit status: 0 downloaded, 1 stopped early or a file failed.
QCoro::Task<int> run_records(const Options& options, app::AppContext& app, QTextStream& err,
                             TerminalProgress& progress);

} // namespace dpm::cli
