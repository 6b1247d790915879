/*
 * Runs one combined read: a harmonics acquisition into a workbook made for this run, then the
 * identification over the job's own engine. The two use the same line, so the second starts only
 * when the first has ended. The survey takes the harmonics only after a complete acquisition
 * without an abort, so a failed acquisition leaves it untouched. Both the final progress and the
 * change signal go out before the closing message is awaited.
 */
#include "diagnostics/survey_read.h"

#include "harmonics/harmonic_acquisition.h"
#include "harmonics/harmonic_layout.h"
#include "params/parameter_tool.h"
#include "platform/workbook.h"

namespace dpm::diagnostics {

link::EngineOptions SurveyRead::engine_options() {
    return harmonics::HarmonicAcquisition::engine_options();
}

SurveyRead::SurveyRead(app::AppContext& app, std::shared_ptr<SiteSurvey> survey,
                       std::shared_ptr<platform::Prompt> prompt, link::EngineOptions options)
    : Job(app.jobs, *prompt), app_(app), survey_(std::move(survey)), prompt_(std::move(prompt)),
      options_(options), engine_(app.line, options, this) {}

// Either this job's engine or the acquisition's may be the one waiting, so both are aborted.
// acquisition_ is null until run() has created it.
void SurveyRead::stop_waiting() {
    engine_.abort();
    if (acquisition_) acquisition_->abort();
}

QCoro::Task<bool> SurveyRead::run() {
    auto book = std::make_shared<platform::Workbook>();
    if (const auto loaded = harmonics::load_harmonic_grid(*book); !loaded) {
        co_await prompt().message(tr("表格设计缺失：") + loaded.error());
        co_return false;
    }
    // The acquisition first: it leaves the meter on page 0, where the identification is.
    auto* acquisition = new harmonics::HarmonicAcquisition(app_, book, options_, &prompt());
    acquisition_ = acquisition;
    acquisition->run_as_part_of(tr("召测谐波与标识:"));
    // The acquisition's 0..100 fills 0..90 here: its 50 shows as 45, and the last tenth is left
    // for the identification.
    connect(acquisition, &harmonics::HarmonicAcquisition::progress_changed, this,
            [this](int value) { emit progress_changed(value * 9 / 10); });
    if (!acquisition->start()) co_return false;
    const bool acquired = co_await platform::ended(*acquisition);
    // A failed acquisition said why; the meter may not even stand on page 0.
    if (!acquired || aborted()) co_return false;
    survey_->take_harmonics(harmonic_rows(*book), app_.clock());

    const params::Identification id = co_await params::read_identification(engine_);
    if (aborted()) co_return false;
    // A meter that answered none keeps the identification read before.
    if (id.any_answered()) survey_->set_identification(id.text());
    emit progress_changed(100);
    emit survey_changed();
    if (id.any_answered())
        co_await prompt().message(tr("召测谐波与标识:") + tr("成功!"));
    else
        co_await prompt().message(tr("召测谐波成功，仪表未应答标识召测！"));
    co_return true;
}

} // namespace dpm::diagnostics
