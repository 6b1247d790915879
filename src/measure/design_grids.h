#pragma once
// The design-time content of the value and history grids: sheet names,
// labels, headers, column formats and widths. False (with the reason) when
// the content is missing or unreadable: the grids would be empty.

class QString;

namespace dpm::platform {
class Workbook;
}

namespace dpm::measure {

bool load_value_grid(platform::Workbook& book, QString* error = nullptr);
bool load_history_grid(platform::Workbook& book, QString* error = nullptr);

} // namespace dpm::measure
