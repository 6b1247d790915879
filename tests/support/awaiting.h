#pragma once
// Driving jobs from a test: each to its end, and at the test's end no job
// left running and none waiting to be deleted.

#include "app/app_context.h"
#include "platform/job.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QTest>

namespace dpm::test {

// Starts a job and waits for its end: whether it ran to its end.
inline bool run(platform::Job* job) {
    job->start();
    return await(platform::ended(*job));
}

// Waits until every job of the context has ended and been deleted.
inline bool settle(app::AppContext& app, int timeout_ms = 20000) {
    return QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return app.jobs.running() == 0;
        },
        timeout_ms);
}

} // namespace dpm::test
