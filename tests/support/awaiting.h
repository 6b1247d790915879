#pragma once
// Driving coroutines and jobs from a test: the test itself waits in a
// nested loop (the code under test never does), and at its end no job is
// left running and none waits to be deleted.

#include "app/app_context.h"
#include "platform/job.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <optional>

namespace dpm::test {

namespace detail {
template <class T>
QCoro::Task<> keep(QCoro::Task<T>& task, std::optional<T>& out, QEventLoop& loop) {
    out.emplace(co_await task);
    loop.quit();
}
inline QCoro::Task<> keep(QCoro::Task<>& task, bool& done, QEventLoop& loop) {
    co_await task;
    done = true;
    loop.quit();
}
} // namespace detail

// The result of a coroutine, waited for here.
template <class T> T await(QCoro::Task<T>&& task) {
    std::optional<T> result;
    QEventLoop loop;
    detail::keep(task, result, loop);
    if (!result) loop.exec();
    return std::move(*result);
}

inline void await(QCoro::Task<>&& task) {
    bool done = false;
    QEventLoop loop;
    detail::keep(task, done, loop);
    if (!done) loop.exec();
}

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
