#pragma once
// The regular measurement poll ("召测数据"): once, or periodically until
// "停止" (Timer2). A poll is a job: it checks the page, then reads the four
// blocks (pt_call, pt_callX) into the shared grids and adds the trend point.
// It owns its engine, shares the data it fills with the window, and tells
// the wait dialog how it goes through its signals, so the window may go
// away at any time. dpm-cli drives the same class.

#include "app/app_context.h"
#include "link/engine.h"
#include "measure/measure_data.h"
#include "platform/job.h"
#include "platform/pending.h"

#include <QTimer>

#include <memory>
#include <optional>

namespace dpm::platform {
class Progress;
}

namespace dpm::measure {

class RegularPoll : public platform::Job {
    Q_OBJECT
public:
    // Checking: the page check runs. Polling: periodic polls run at every
    // tick. Halted: a periodic start whose page check failed, until "停止".
    enum class State { Checking, Polling, Halted };

    // `interval_ms`: periodic polling at that interval; none: one poll.
    RegularPoll(app::AppContext& app, std::shared_ptr<MeasureData> data,
                std::optional<int> interval_ms, link::EngineOptions options = {});

    // Periodic interval for a delay text, or nothing when the delay is above 65 s.
    static std::optional<int> interval_for(const QString& delay_text);
    // "延时时间最大1分钟！"
    static QString delay_rule();

    // "停止": no further poll; the running one ends without further reads.
    void stop() { abort(); }
    bool periodic() const { return interval_.has_value(); }
    State state() const { return state_; }
    QString op_label() const { return op_label_; }
    const QTimer& Timer2() const { return timer2_; }

signals:
    void state_changed();
    // After every poll: whether all four blocks were read, and the history row.
    void polled(bool ok, int row);
    // For the wait dialog: a running message; an outcome (button on, closing
    // timer started); or closing without an outcome (stopped).
    void progress_message(const QString& text);
    void progress_outcome(const QString& text);
    void progress_closing();

protected:
    QCoro::Task<bool> run() override;
    void stop_waiting() override;

private:
    QCoro::Task<bool> page_check();
    QCoro::Task<bool> pt_call();
    void on_tick();
    void set_state(State s);

    link::Engine engine_;
    std::shared_ptr<MeasureData> data_;
    platform::Clock clock_;
    std::optional<int> interval_;
    QTimer timer2_;
    Pending<bool> tick_;
    State state_ = State::Checking;
    QString op_label_;
};

// Shows a poll's progress on a wait dialog for as long as `context` lives.
void show_progress(const RegularPoll& poll, const QObject* context, platform::Progress& progress);

} // namespace dpm::measure
