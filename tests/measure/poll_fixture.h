#pragma once
// The regular poll over an in-process virtual meter on COM1, with the
// design-time grids, a fixed clock (1 March 2024, 15:30:05) and scripted
// answers.

#include "measure/design_grids.h"
#include "measure/regular_poll.h"
#include "platform/workbook.h"
#include "support/meter_fixture.h"
#include "support/recording_progress.h"
#include "support/scripted_prompt.h"

namespace dpm::test {

class PollFixture : public MeterFixture {
protected:
    void SetUp() override {
        MeterFixture::SetUp();
        measure::load_value_grid(values);
        measure::load_history_grid(history);
        engine = make_engine();
        poll = std::make_unique<measure::RegularPoll>(*engine, values, history, trend, progress, prompt,
                                                      [this] { return now; });
    }

    QDateTime now{QDate(2024, 3, 1), QTime(15, 30, 5)};
    platform::Workbook values;
    platform::Workbook history;
    measure::TrendData trend;
    RecordingProgress progress;
    ScriptedPrompt prompt;
    std::unique_ptr<link::Engine> engine;
    std::unique_ptr<measure::RegularPoll> poll;
};

} // namespace dpm::test
