#include "platform/job.h"

#include "platform/pending.h"

#include <algorithm>
#include <memory>

namespace dpm::platform {

Jobs::~Jobs() {
    // Jobs end before the program's context goes; one left here is a fault.
    Q_ASSERT(jobs_.empty());
}

void Jobs::abort_all() {
    for (Job* job : jobs_)
        job->abort(); // each ends at its next wait, from the event loop
}

void Jobs::remove(Job* job) {
    jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end());
    if (jobs_.empty()) emit all_done();
}

Job::Job(Jobs& jobs, Prompt& prompt) : jobs_(jobs), quiet_(*this, prompt) {
    jobs_.add(this);
}

Job::~Job() {
    jobs_.remove(this);
}

bool Job::start() {
    if (started_) return false;
    started_ = true;
    main();
    return true;
}

void Job::abort() {
    if (aborted_ || ended_) return;
    aborted_ = true;
    stop_waiting();
}

QCoro::Task<> Job::main() {
    bool ok = false;
    try {
        ok = co_await run();
    } catch (...) {
        // Nothing of ours throws; should the library (memory) do so, the job still ends.
    }
    ended_ = true;
    outcome_ = ok && !aborted_;
    emit finished(*outcome_);
    deleteLater();
}

QCoro::Task<bool> ended(Job& job) {
    if (const auto ok = job.outcome()) co_return *ok;
    auto end = std::make_shared<Pending<bool>>();
    QObject::connect(&job, &Job::finished, [end](bool ok) { end->set(ok); });
    co_return co_await *end;
}

QCoro::Task<> Job::QuietAfterAbort::message(QString text, QString title) {
    if (!job_.aborted()) co_await inner_.message(std::move(text), std::move(title));
}

// A question answers Cancel once the job is aborted, also when it was asked before.
QCoro::Task<bool> Job::QuietAfterAbort::ask(Question question, QString text, QString title) {
    if (job_.aborted()) co_return false;
    const bool yes = co_await (inner_.*question)(std::move(text), std::move(title));
    co_return yes && !job_.aborted();
}

QCoro::Task<bool> Job::QuietAfterAbort::ok_cancel(QString text, QString title) {
    return ask(&Prompt::ok_cancel, std::move(text), std::move(title));
}

QCoro::Task<bool> Job::QuietAfterAbort::retry_cancel(QString text, QString title) {
    return ask(&Prompt::retry_cancel, std::move(text), std::move(title));
}

QCoro::Task<std::optional<QString>> Job::QuietAfterAbort::save_file(SaveRequest request) {
    if (job_.aborted()) co_return std::nullopt;
    auto path = co_await inner_.save_file(std::move(request));
    if (job_.aborted()) co_return std::nullopt;
    co_return path;
}

QCoro::Task<std::optional<QString>> Job::QuietAfterAbort::open_file(OpenRequest request) {
    if (job_.aborted()) co_return std::nullopt;
    auto path = co_await inner_.open_file(std::move(request));
    if (job_.aborted()) co_return std::nullopt;
    co_return path;
}

} // namespace dpm::platform
