#pragma once
// dpm-cli poll --address LIST, or over several lines: every line polled on
// its own by a bus poll, the rows printed as they come with their line and
// address, each meter's rows in a journal file of its own. Messages go to
// stderr: a meter that fails and when it answers again, and at the end how
// each meter did.

#include "cli_options.h"

#include <qcoro/qcorotask.h>

class QTextStream;

namespace dpm::app {
struct AppContext;
}

namespace dpm::cli {

// Exit status: 0 every poll tried read, 1 a poll, a line or the journal failed, 2 bad delay.
QCoro::Task<int> run_bus_poll(const Options& options, app::AppContext& app, QTextStream& out,
                              QTextStream& err);

} // namespace dpm::cli
