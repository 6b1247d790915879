#pragma once
// The design-time content of the value and history grids: sheet names,
// labels, headers, column formats and widths; the reason when the content is
// missing or unreadable (the grids would be empty).

#include "platform/result.h"

#include <QString>

namespace dpm::platform {
class Workbook;
}

namespace dpm::measure {

Result<void> load_value_grid(platform::Workbook& book);
Result<void> load_history_grid(platform::Workbook& book);

} // namespace dpm::measure
