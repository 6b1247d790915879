#pragma once
// dpm-cli params: the parameter window without the window.
//   read  prints the identification and every row of the map (caption,
//         register, kind, raw value, shown text), as text or JSON;
//   write FILE writes the rows the file names (the JSON that "read --json"
//         prints, or a subset of its rows) in the window's order, then reads
//         every written register back and names each row that differs.
// A value outside a row's list, or text where a number belongs, is refused
// with the row named before anything is sent.

#include "cli_options.h"

#include <qcoro/qcorotask.h>

class QTextStream;

namespace dpm::app {
struct AppContext;
}

namespace dpm::cli {

class TerminalProgress;

// Exit status: 0 done, 1 a failure or a read-back difference, 2 a file that cannot be used.
// "params diff": 0 the meter holds the file's values, 1 it does not, 2 no file or no read.
QCoro::Task<int> run_params(const Options& options, app::AppContext& app, QTextStream& out,
                            QTextStream& err, TerminalProgress& progress);

} // namespace dpm::cli
