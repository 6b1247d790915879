#pragma once
// An export job of the program's: "保存为Excel" of any window, asking for the
// file in the export folder (unless `path` is given), and the folder of the
// file written becomes the start folder of the next export. Not started.

#include "app/app_context.h"
#include "platform/workbook_export.h"

#include <functional>
#include <memory>
#include <optional>

namespace dpm::app {

platform::WorkbookExport* make_export(AppContext& app, platform::ExportSpec spec,
                                      std::shared_ptr<const platform::Workbook> book,
                                      std::optional<QString> path = std::nullopt,
                                      platform::Prepare prepare = {});

} // namespace dpm::app
