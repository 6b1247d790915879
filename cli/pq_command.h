#pragma once
// dpm-cli pq: the power-quality survey over the daily history journals, as a
// table or JSON: the period and its coverage, per limit N, N1 or N2 and the
// share outside, per quantity its minimum, maximum and 95th percentile, and
// what is not measured. Reads files only; the meter plays no part.

#include "cli_options.h"

class QTextStream;

namespace dpm::cli {

// Journals of several meters are judged each on its own: a table (--json: one
// object a line) per meter. Exit status: 0 every limit of every meter held
// (the share rule and the 100 % band), 1 one did not, 2 unreadable files.
int run_pq(const Options& options, QTextStream& out, QTextStream& err);

} // namespace dpm::cli
