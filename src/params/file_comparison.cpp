#include "params/file_comparison.h"

namespace dpm::params {

FileComparison::FileComparison(app::AppContext& app) : Job(app.jobs, app.prompt), app_(app) {}

QCoro::Task<bool> FileComparison::run() {
    platform::OpenRequest request;
    request.directory = app_.preferences.export_folder();
    request.filter = tr("参数文件 (*.json)");
    const std::optional<QString> path = co_await prompt().open_file(request);
    if (!path || aborted()) co_return false;
    // The file first: one that cannot be used costs no read.
    const auto planned = plan_file(*path);
    if (!planned) {
        co_await prompt().message(tr("参数文件无法使用：") + planned.error());
        co_return false;
    }
    const auto form = std::make_shared<ParameterForm>();
    auto* read = new ParameterTool(app_, form, ParameterTool::Action::Read);
    read_ = read;
    read->set_quiet_success(); // the table that follows says it
    read->start();
    const bool read_all = co_await platform::ended(*read);
    if (!read_all || aborted()) co_return false; // the read told the operator why
    emit compared(*path, differences(*form, *planned));
    co_return true;
}

void FileComparison::stop_waiting() {
    if (read_) read_->abort();
}

} // namespace dpm::params
