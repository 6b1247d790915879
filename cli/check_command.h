#pragma once
// dpm-cli check: one or more regular polls judged by the wiring and
// consistency check; the verdicts as text or JSON, and an exit status a
// commissioning script can use.

#include "cli_options.h"

#include <qcoro/qcorotask.h>

class QTextStream;

namespace dpm::app {
struct AppContext;
}

namespace dpm::cli {

// Exit status: 0 all good, 1 a warning, 2 a fault, 3 no poll could be read.
QCoro::Task<int> run_check(const Options& options, app::AppContext& app, QTextStream& out,
                           QTextStream& err);

} // namespace dpm::cli
