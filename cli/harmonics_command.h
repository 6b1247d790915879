#pragma once
// dpm-cli harmonics: the harmonics window's acquisition without the window.
// All three phases are read as the window reads them; per printed phase the
// THD standard, the header values, the 50 + 50 harmonic contents and the
// 128 + 128 waveform values, as CSV (one line a phase) or JSON lines, and
// optionally the three-sheet workbook as .xlsx, as "保存为Excel" writes it.

#include "cli_options.h"

#include <qcoro/qcorotask.h>

class QTextStream;

namespace dpm::app {
struct AppContext;
}

namespace dpm::cli {

class TerminalProgress;

// Exit status: 0 read and written, 1 the acquisition or the file failed.
QCoro::Task<int> run_harmonics(const Options& options, app::AppContext& app, QTextStream& out,
                               QTextStream& err, TerminalProgress& progress);

} // namespace dpm::cli
