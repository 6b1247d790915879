/*
 * Builds an export job from the program's shared context and, unless told to keep it, moves the
 * start folder once the file is written.
 */
#include "app/export.h"

namespace dpm::app {

platform::WorkbookExport* make_export(AppContext& app, platform::ExportSpec spec,
                                      std::shared_ptr<const platform::Workbook> book,
                                      std::optional<QString> path, platform::Prepare prepare,
                                      ExportFolder folder) {
    auto* job = new platform::WorkbookExport(app.jobs, app.prompt, app.clock, std::move(spec),
                                             std::move(book), app.preferences.export_folder(),
                                             std::move(path), std::move(prepare));
    if (folder == ExportFolder::Keep) return job;
    Preferences& preferences = app.preferences;
    // The job is also the connection's context, so the connection ends with it. The lambda holds a
    // reference: app.preferences must outlive the job.
    QObject::connect(job, &platform::WorkbookExport::written, job,
                     [&preferences](const QString& file) { preferences.remember(file); });
    return job;
}

} // namespace dpm::app
