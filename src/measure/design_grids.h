#pragma once
// The design-time content of the value and history grids: sheet names,
// labels, headers, column formats and widths.

namespace dpm::platform {
class Workbook;
}

namespace dpm::measure {

void load_value_grid(platform::Workbook& book);
void load_history_grid(platform::Workbook& book);

} // namespace dpm::measure
