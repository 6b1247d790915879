#pragma once
// "与文件比较" as a job: asks for a parameter file, checks it, reads the
// meter as "召测" does into a form of its own (the window's form and what the
// operator typed stay as they are), and tells the fields where the meter and
// the file differ. It only reads.

#include "app/app_context.h"
#include "params/parameter_file.h"
#include "params/parameter_tool.h"
#include "platform/job.h"

#include <QPointer>

#include <vector>

namespace dpm::params {

class FileComparison : public platform::Job {
    Q_OBJECT
public:
    explicit FileComparison(app::AppContext& app);

signals:
    // The meter was read and held against `file`: the fields that differ (none: equal).
    void compared(const QString& file, const std::vector<dpm::params::Difference>& differences);

protected:
    QCoro::Task<bool> run() override;
    void stop_waiting() override;

private:
    app::AppContext& app_;
    QPointer<ParameterTool> read_;
};

} // namespace dpm::params
