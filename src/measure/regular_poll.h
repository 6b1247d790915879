#pragma once
// The regular measurement poll of the main window: the start/stop button with
// single and periodic polling (Timer2), the page check, pt_call and pt_callX,
// the history row, and the progress reports. Widgets show its state and
// forward clicks; dpm-cli drives the same class.

#include "link/engine.h"
#include "measure/trend_data.h"
#include "platform/clock.h"

#include <QObject>
#include <QTimer>

namespace dpm::platform {
class Progress;
class Prompt;
class Workbook;
} // namespace dpm::platform

namespace dpm::measure {

class RegularPoll : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Polling, Halted };

    RegularPoll(link::Engine& engine, platform::Workbook& values, platform::Workbook& history,
                TrendData& trend, platform::Progress& progress, platform::Prompt& prompt,
                platform::Clock clock = platform::system_clock(), QObject* parent = nullptr);

    // Command1 index 0: "召测数据" starts (once, or periodically when `periodic`
    // with the delay text of Text3); "停止" stops.
    void command_clicked(bool periodic, const QString& delay_text);
    void start(bool periodic, const QString& delay_text);
    void stop();

    bool page_check();
    void pt_call();
    bool pt_callX(long start, int sheet);

    // "清除数据": empties the data rows of one history sheet; the next poll writes row 2.
    void clear_history(int sheet);

    // Periodic interval for a delay text, or nothing when the delay is above 65 s.
    static std::optional<int> interval_for(const QString& delay_text);

    State state() const { return state_; }
    bool running() const { return running_; } // a page check or poll is under way
    QString caption() const;                  // of Command1 index 0
    bool check_enabled() const { return state_ == State::Idle; }
    // Export, exit and the buttons of other windows.
    bool window_buttons_enabled() const { return state_ == State::Idle && !running_; }
    // While held (an export reads the history), nothing starts and nothing is cleared.
    void set_held(bool held);
    bool held() const { return held_; }

    int hist_row() const { return hist_row_; }
    void set_hist_row(int row) { hist_row_ = row; }
    QString op_label() const { return op_label_; }
    QTimer& Timer2() { return timer2_; }
    link::Engine& engine() { return engine_; }

signals:
    void state_changed();
    // After every poll: whether all four blocks were read, and the history row.
    void poll_finished(bool ok, int row);

private:
    void on_tick();
    void set_state(State s);
    void set_running(bool r);
    void report(const QString& outcome);
    bool aborted() const { return engine_.last_error() == link::LinkError::Aborted; }

    link::Engine& engine_;
    platform::Workbook& values_;
    platform::Workbook& history_;
    TrendData& trend_;
    platform::Progress& progress_;
    platform::Prompt& prompt_;
    platform::Clock clock_;
    QTimer timer2_;
    State state_ = State::Idle;
    bool running_ = false;
    bool held_ = false;
    int hist_row_ = 1;
    QString op_label_;
};

} // namespace dpm::measure
