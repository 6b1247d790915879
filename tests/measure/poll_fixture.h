#pragma once
// The regular poll over an in-process virtual meter on COM1, with the
// design-time grids, the fixture's fixed clock and scripted answers.

#include "measure/design_grids.h"
#include "measure/regular_poll.h"
#include "platform/workbook.h"
#include "support/meter_fixture.h"
#include "support/recording_progress.h"

namespace dpm::test {

class PollFixture : public MeterFixture {
protected:
    void SetUp() override {
        MeterFixture::SetUp();
        ASSERT_TRUE(measure::load_value_grid(values));
        ASSERT_TRUE(measure::load_history_grid(history));
        engine = make_engine();
        poll = std::make_unique<measure::RegularPoll>(*engine, values, history, trend, progress,
                                                      prompt, app.clock);
    }

    platform::Workbook values;
    platform::Workbook history;
    measure::TrendData trend;
    RecordingProgress progress;
    std::unique_ptr<link::Engine> engine;
    std::unique_ptr<measure::RegularPoll> poll;
};

} // namespace dpm::test
