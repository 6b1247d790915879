#pragma once
// "保存为Excel" of the main window: the whole history grid (all four sheets)
// as "数据(YYMMDDhhmmss).xlsx", as an export job that shares the history.
// It starts in the export folder and leaves it as it is.

#include "app/app_context.h"
#include "measure/measure_data.h"
#include "platform/workbook_export.h"

#include <memory>
#include <optional>

namespace dpm::measure {

// Not started; asks for the file unless `path` is given.
platform::WorkbookExport* history_export(app::AppContext& app, std::shared_ptr<MeasureData> data,
                                         std::optional<QString> path = std::nullopt);

} // namespace dpm::measure
