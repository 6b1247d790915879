#pragma once
// "召测谐波与标识" of the diagnostics window, as a job: a harmonics
// acquisition (page locked, three phases, page released) into a workbook of
// its own, then the meter's identification (model, software and hardware
// versions, each read once). Only after a complete acquisition: the survey
// takes its voltage harmonics, and the identification when the meter
// answered at least one of its reads. One message says how the read as a
// whole went.

#include "app/app_context.h"
#include "diagnostics/site_survey.h"
#include "link/engine.h"
#include "platform/job.h"

#include <QPointer>

#include <memory>

namespace dpm::harmonics {
class HarmonicAcquisition;
}
namespace dpm::platform {
class Workbook;
}

namespace dpm::diagnostics {

class SurveyRead : public platform::Job {
    Q_OBJECT
public:
    // Its messages go to `prompt` (the window's), which it keeps as long as it runs.
    SurveyRead(app::AppContext& app, std::shared_ptr<SiteSurvey> survey,
               std::shared_ptr<platform::Prompt> prompt,
               link::EngineOptions options = engine_options());
    static link::EngineOptions engine_options();

signals:
    // 0..100.
    void progress_changed(int value);
    // The survey took what the read brought, before the read's message comes up.
    void survey_changed();

protected:
    QCoro::Task<bool> run() override;
    void stop_waiting() override;

private:
    app::AppContext& app_;
    std::shared_ptr<SiteSurvey> survey_;
    std::shared_ptr<platform::Prompt> prompt_;
    link::EngineOptions options_;
    link::Engine engine_;
    QPointer<harmonics::HarmonicAcquisition> acquisition_;
};

} // namespace dpm::diagnostics
