#pragma once
// dpm-cli pq: the power-quality limits over the daily history journals, as a
// table or JSON. Reads files only; the meter plays no part.

#include "cli_options.h"

class QTextStream;

namespace dpm::cli {

// Journals of several meters are judged each on its own: a table (--json: one
// object a line) per meter. Exit status: 0 every limit of every meter held in
// 95 % of the intervals, 1 one did not, 2 unreadable files.
int run_pq(const Options& options, QTextStream& out, QTextStream& err);

} // namespace dpm::cli
