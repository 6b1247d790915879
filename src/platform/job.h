#pragma once
// An operation that takes time (a poll, an acquisition, a parameter action,
// a download, an export) as an object of its own: it owns what it touches,
// runs to its end or to abort(), tells its end with `finished` and then
// deletes itself. A window observes its job and, when it closes, aborts it
// and lets go; the job winds down on its own. After abort() the job asks and
// tells the operator nothing more (its prompt answers Cancel).
//
// Jobs is the program's list of running jobs: the exit waits for them, and
// tests check that none is left.

#include "platform/prompt.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace dpm::platform {

class Job;

class Jobs : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Jobs() override;
    int running() const { return static_cast<int>(jobs_.size()); }
    void abort_all();

signals:
    void all_done();

private:
    friend class Job;
    void add(Job* job) { jobs_.push_back(job); }
    void remove(Job* job);
    std::vector<Job*> jobs_;
};

class Job : public QObject {
    Q_OBJECT
public:
    Job(Jobs& jobs, Prompt& prompt);
    ~Job() override;

    // Runs the work; false when the job was started before.
    bool start();
    // Ends the job at its next wait: no further exchange, question or message.
    void abort();
    bool aborted() const { return aborted_; }
    bool running() const { return started_ && !ended_; }
    // After its end (until it is deleted): whether it ran to its end.
    std::optional<bool> outcome() const { return outcome_; }

signals:
    // The work is over (ok: it ran to its end); the job is deleted afterwards.
    void finished(bool ok);

protected:
    virtual QCoro::Task<bool> run() = 0;
    // Ends what the job waits for now (an exchange, a worker); called by abort().
    virtual void stop_waiting() {}
    // The operator, as long as the job is not aborted.
    Prompt& prompt() { return quiet_; }

private:
    // Forwards to the program's prompt until the job is aborted.
    class QuietAfterAbort : public Prompt {
    public:
        QuietAfterAbort(Job& job, Prompt& inner) : job_(job), inner_(inner) {}
        QCoro::Task<> message(QString text, QString title) override;
        QCoro::Task<bool> ok_cancel(QString text, QString title) override;
        QCoro::Task<bool> retry_cancel(QString text, QString title) override;
        QCoro::Task<std::optional<QString>> save_file(SaveRequest request) override;
        QCoro::Task<std::optional<QString>> open_file(OpenRequest request) override;

    private:
        using Question = QCoro::Task<bool> (Prompt::*)(QString, QString);
        QCoro::Task<bool> ask(Question question, QString text, QString title);
        Job& job_;
        Prompt& inner_;
    };
    QCoro::Task<> main();

    Jobs& jobs_;
    QuietAfterAbort quiet_;
    bool started_ = false;
    bool ended_ = false;
    bool aborted_ = false;
    std::optional<bool> outcome_;
};

// Awaits the end of a started job (for callers that drive a job to its end,
// as the command line does): whether it ran to its end.
QCoro::Task<bool> ended(Job& job);

} // namespace dpm::platform
