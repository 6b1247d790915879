#pragma once
// The cell view F1Book2 of the records window: one row of the record table
// shown in a labelled sheet (core quantities, the THD standard and the
// measuring mode as words, the two harmonic groups as numbered cells).
// One rule for empty table cells, whatever the column: an empty cell shows
// nothing (a harmonic shows its bare order "01:"), the THD standard of an
// empty cell reads as 0 ("IEC"), an empty mode has no word.

namespace dpm::platform {
class Workbook;
}

namespace dpm::records {

class RecordTable;

// The design-time labels on an empty sheet.
void load_cell_view(platform::Workbook& view);
// Fills the value cells from table row `row` (from 1).
void fill_cell_view(const RecordTable& table, int row, platform::Workbook& view);

} // namespace dpm::records
