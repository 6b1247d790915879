#pragma once
// An export job of the program's: "保存为Excel" of any window, asking for the
// file in the export folder (unless `path` is given). Not started.

#include "app/app_context.h"
#include "platform/workbook_export.h"

#include <functional>
#include <memory>
#include <optional>

namespace dpm::app {

// Whether the folder of the file written becomes the start folder of the
// next export. The records and harmonics windows move it; the main window's
// history export only starts there, so a folder the operator keeps for the
// history stays where it is.
enum class ExportFolder { Follow, Keep };

platform::WorkbookExport* make_export(AppContext& app, platform::ExportSpec spec,
                                      std::shared_ptr<const platform::Workbook> book,
                                      std::optional<QString> path = std::nullopt,
                                      platform::Prepare prepare = {},
                                      ExportFolder folder = ExportFolder::Follow);

} // namespace dpm::app
