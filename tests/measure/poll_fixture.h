#pragma once
// The regular poll over an in-process virtual meter on COM1, with the
// design-time grids, the fixture's fixed clock and scripted answers. Polls
// start as the main window starts them: as jobs on shared data.

#include "measure/measure_data.h"
#include "measure/regular_poll.h"
#include "platform/workbook.h"
#include "support/meter_fixture.h"
#include "support/recording_progress.h"

#include <QPointer>

namespace dpm::test {

class PollFixture : public MeterFixture {
protected:
    void SetUp() override {
        MeterFixture::SetUp();
        auto created = measure::MeasureData::create();
        ASSERT_TRUE(created.ok());
        data = *created;
    }

    // Starts a poll (periodic with a delay text), its progress on `progress`
    // and every poll's outcome in `polled`; null when the delay is refused.
    measure::RegularPoll* start(bool periodic, const QString& delay = {},
                                link::EngineOptions options = fast()) {
        std::optional<int> interval;
        if (periodic) {
            interval = measure::RegularPoll::interval_for(delay);
            if (!interval) {
                prompt.message(measure::RegularPoll::delay_rule());
                return nullptr;
            }
        }
        auto* job = new measure::RegularPoll(app, data, interval, options);
        measure::show_progress(*job, &receiver, progress);
        QObject::connect(job, &measure::RegularPoll::polled, &receiver, [this](bool ok, int row) {
            polled.push_back({ok, row});
        });
        job->start();
        return job;
    }
    // One poll to its end: whether it read all four blocks.
    bool poll_once(link::EngineOptions options = fast()) {
        return await(platform::ended(*start(false, {}, options)));
    }
    // "停止", and the poll's end.
    void stop(measure::RegularPoll* poll) {
        const QPointer<measure::RegularPoll> job(poll);
        if (job) job->stop();
        ASSERT_TRUE(settle(app));
    }
    int good_polls() const {
        return static_cast<int>(
            std::count_if(polled.begin(), polled.end(), [](const auto& p) { return p.first; }));
    }

    std::shared_ptr<measure::MeasureData> data;
    RecordingProgress progress;
    QObject receiver;
    std::vector<std::pair<bool, int>> polled;
};

} // namespace dpm::test
