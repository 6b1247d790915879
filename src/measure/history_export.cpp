#include "measure/history_export.h"

namespace dpm::measure {

platform::WorkbookExport* history_export(app::AppContext& app, std::shared_ptr<MeasureData> data,
                                         std::optional<QString> path) {
    auto* job = new platform::WorkbookExport(
        app.jobs, app.prompt, app.clock,
        {QStringLiteral("数据"), QStringLiteral("导出常规数据成功！")},
        std::shared_ptr<const platform::Workbook>(data, &data->history),
        app.preferences.export_folder(), std::move(path));
    app::Preferences& preferences = app.preferences;
    QObject::connect(job, &platform::WorkbookExport::written, job,
                     [&preferences](const QString& file) { preferences.remember(file); });
    return job;
}

} // namespace dpm::measure
