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

// Exit status: 0 a meter was found, 1 none.
QCoro::Task<int> run_scan(const Options& options, app::AppContext& app, QTextStream& out,
                          QTextStream& err);

} // namespace dpm::cli
