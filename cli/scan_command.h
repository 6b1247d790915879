#pragma once
// dpm-cli scan: finds the meters on the line at the rates and addresses
// asked for (reads only); one line per meter found, or JSON.

#include "cli_options.h"

#include <qcoro/qcorotask.h>

class QTextStream;

namespace dpm::app {
struct AppContext;
}

namespace dpm::cli {

class TerminalProgress;

// Exit status: 0 a meter was found, 1 none.
// Progress (addresses tried of all, time left) goes to `progress`.
QCoro::Task<int> run_scan(const Options& options, app::AppContext& app, QTextStream& out,
                          TerminalProgress& progress);

} // namespace dpm::cli
