#pragma once
// dpm-cli poll: the window's regular poll without the window. Page check, the
// four blocks, the history rows printed as CSV (or JSON lines), optionally the
// four-sheet workbook as .xlsx. Messages go to stderr in the window's words.

#include "cli_options.h"
#include "platform/csv.h"

#include <qcoro/qcorotask.h>

class QTextStream;

namespace dpm::app {
struct AppContext;
}

namespace dpm::cli {

// Exit status: 0 every poll read, 1 a poll, the page check or the file failed, 2 bad delay.
QCoro::Task<int> run_poll(const Options& options, app::AppContext& app, QTextStream& out,
                          QTextStream& err);

// One CSV field, quoted when it holds a comma, a quote or a line break.
using platform::csv_field;

} // namespace dpm::cli
