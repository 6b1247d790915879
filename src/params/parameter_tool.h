#pragma once
// The actions of the parameter window frm_qt as jobs on its form: the read
// "召测" (page select, identification, every row) and the write "设置" (the
// ticked rows, on page 0), with the failure counter and its question, the
// status line and the summaries. The window and dpm-cli params run them.

#include "app/app_context.h"
#include "link/engine.h"
#include "params/parameter_form.h"
#include "platform/job.h"

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace dpm::params {

class ParameterTool : public platform::Job {
    Q_OBJECT
public:
    enum class Action { Read, Write };
    ParameterTool(app::AppContext& app, std::shared_ptr<ParameterForm> form, Action action,
                  link::EngineOptions options = engine_options());
    static link::EngineOptions engine_options();

    Action action() const { return action_; }
    // A read that is a step of something else says nothing when all went well.
    void set_quiet_success() { quiet_success_ = true; }
    // A write stops after the field on the wire (dpm-cli on Ctrl-C); the
    // summary names what was not sent.
    void stop() { stop_requested_ = true; }
    // Fields (row, field) of the last write the meter acknowledged.
    using FieldRef = std::pair<std::size_t, std::size_t>;
    const std::set<FieldRef>& acknowledged() const { return acknowledged_; }
    // Failed exchanges of this action; -1 after the operator cancelled at the question.
    int fail_count() const { return fail_count_; }

signals:
    // After each row: a read's rows of the whole map, a write's of the rows it sends.
    void progress(int done, int total);

protected:
    // False when refused (an action or another exchange runs), when the
    // port cannot be used, or when anything failed.
    QCoro::Task<bool> run() override;
    void stop_waiting() override { engine_.abort(); }

private:
    // What the status line does when an action ends: a completed action
    // hides it; a read stopped by a value no control can take leaves it with
    // how far it got until an action completes; an action that could not
    // select the page gives back what the line showed before it began.
    enum class StatusLine { Hide, Keep, Restore };
    QCoro::Task<bool> begin(const QString& status);
    void end(StatusLine line = StatusLine::Hide);
    QCoro::Task<bool> read();
    QCoro::Task<bool> write();
    // Asked before each write once failures mount; false skips the write.
    QCoro::Task<bool> allow_write();
    void count(bool ok);
    void count_processed(const QString& action);

    link::Engine engine_;
    std::shared_ptr<ParameterForm> form_;
    Action action_;
    int fail_count_ = 0;
    int failed_writes_ = 0; // kept through a Cancel, which sets fail_count to -1
    int processed_ = 0;
    bool stop_requested_ = false;
    bool quiet_success_ = false;
    std::set<FieldRef> acknowledged_;
    std::pair<QString, bool> status_before_; // text, shown
};

// The identification: one read of three registers, never retried nor
// counted: six characters and two blanks, or the two blanks alone.
QCoro::Task<QString> para_call(link::Engine& engine, int reg);
// What para_call gives for a read nobody answered.
inline QString unanswered_id() {
    return QStringLiteral("  ");
}

// The meter's model, software and hardware versions (registers 2, 5, 8),
// each as para_call gives it.
struct Identification {
    QString model, software, hardware;
    bool any_answered() const {
        return model != unanswered_id() || software != unanswered_id() ||
               hardware != unanswered_id();
    }
    // "仪表型号:...软件版本:...硬件版本:...", as the parameter window shows it
    // (the words in the interface language).
    QString text() const {
        return QCoreApplication::translate("dpm::params", "仪表型号:") + model +
               QCoreApplication::translate("dpm::params", "软件版本:") + software +
               QCoreApplication::translate("dpm::params", "硬件版本:") + hardware;
    }
};
// The three reads, in that order; `model` given: that one is not read again.
QCoro::Task<Identification> read_identification(link::Engine& engine,
                                                std::optional<QString> model = std::nullopt);

} // namespace dpm::params
