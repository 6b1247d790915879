/*
 * Builds the export job for the history workbook held inside the shared measure data.
 */
#include "measure/history_export.h"

#include "app/export.h"

#include <QCoreApplication>

namespace dpm::measure {

platform::WorkbookExport* history_export(app::AppContext& app, std::shared_ptr<MeasureData> data,
                                         std::optional<QString> path) {
    // The aliasing shared_ptr points at the history but keeps the whole MeasureData alive.
    return app::make_export(
        app,
        {QStringLiteral("数据"), QCoreApplication::translate("dpm::measure", "导出常规数据成功！")},
        std::shared_ptr<const platform::Workbook>(data, &data->history), std::move(path), {},
        app::ExportFolder::Keep);
}

} // namespace dpm::measure
