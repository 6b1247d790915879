#include "measure/regular_poll.h"

#include "measure/regular_block.h"
#include "platform/number_format.h"
#include "platform/progress.h"
#include "platform/prompt.h"
#include "platform/workbook.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace dpm::measure {

namespace {
constexpr double kMaxDelaySeconds = 65; // the message says one minute; 65 s are allowed
const QString kOpLabel = QStringLiteral("召测静态参数:");
} // namespace

RegularPoll::RegularPoll(link::Engine& engine, platform::Workbook& values,
                         platform::Workbook& history, TrendData& trend,
                         platform::Progress& progress, platform::Prompt& prompt,
                         platform::Clock clock, QObject* parent)
    : QObject(parent), engine_(engine), values_(values), history_(history), trend_(trend),
      progress_(progress), prompt_(prompt), clock_(std::move(clock)) {
    timer2_.setObjectName(QStringLiteral("Timer2"));
    connect(&timer2_, &QTimer::timeout, this, &RegularPoll::on_tick);
}

QString RegularPoll::caption() const {
    return state_ == State::Idle ? QStringLiteral("召测数据") : QStringLiteral("停止");
}

std::optional<int> RegularPoll::interval_for(const QString& delay_text) {
    const double d = platform::leading_number(delay_text);
    if (d > kMaxDelaySeconds) return std::nullopt;
    // A negative delay polls as fast as a zero one.
    return static_cast<int>(std::lround(std::max(d, 0.0) * 1000 + 1));
}

void RegularPoll::command_clicked(bool periodic, const QString& delay_text) {
    if (state_ == State::Idle)
        start(periodic, delay_text);
    else
        stop();
}

void RegularPoll::start(bool periodic, const QString& delay_text) {
    // One transaction at a time: a click during a running poll or export does nothing.
    if (running_ || held_ || engine_.state().in_flight || state_ != State::Idle) return;
    if (periodic) {
        const auto interval = interval_for(delay_text);
        if (!interval) {
            prompt_.message(QStringLiteral("延时时间最大1分钟！"));
            return;
        }
        timer2_.setInterval(*interval);
        set_state(State::Halted); // "停止" shown, window buttons off, no timer yet
    }
    op_label_ = kOpLabel;
    progress_.set_message(op_label_ + QStringLiteral("进行中，请等待!"));
    set_running(true);
    const QPointer<RegularPoll> self(this);
    const bool passed = page_check();
    if (!self) return; // the window went away during the wait
    set_running(false);
    if (!periodic) {
        if (passed) pt_call();
        return;
    }
    // "停止" may have been pressed while the check waited.
    if (passed && state_ == State::Halted) {
        timer2_.start();
        set_state(State::Polling);
    }
}

void RegularPoll::stop() {
    timer2_.stop();
    if (engine_.busy()) engine_.abort(); // the running poll ends without further reads
    if (engine_.MSComm1().is_open()) engine_.MSComm1().close();
    set_state(State::Idle);
}

bool RegularPoll::page_check() {
    const QPointer<RegularPoll> self(this);
    const bool locked = engine_.lock_set(0);
    if (!self) return false;
    if (!locked) {
        if (!aborted()) prompt_.message(QStringLiteral("锁定0页数据失败！"));
        return false;
    }
    const link::ReadResult r = engine_.TX(0x0000, link::ResultKind::Int16, 2);
    if (!self) return false;
    if (!r) {
        if (r.error != link::LinkError::Aborted)
            prompt_.message(QStringLiteral("召测页面信息失败！"));
        return false;
    }
    const int p = static_cast<int>(r.values[1]) & 0xFF;
    if (p != 0) {
        prompt_.message(QStringLiteral("页面位置为第") + QString::number(p) +
                        QStringLiteral("页，请重新定位！"));
        return false;
    }
    return true;
}

void RegularPoll::on_tick() {
    // A tick that falls due while a poll or any other transaction runs is skipped.
    if (running_ || held_ || engine_.state().in_flight) return;
    pt_call();
}

void RegularPoll::pt_call() {
    if (running_) return;
    set_running(true);
    if (hist_row_ < kHistoryLastRow) ++hist_row_;
    bool ok = true;
    const QPointer<RegularPoll> self(this);
    for (int s = 1; s <= kSheets && ok; ++s) {
        ok = pt_callX(kBlockStart[static_cast<std::size_t>(s - 1)], s);
        if (!self) return; // the window went away during the wait
    }
    if (ok) {
        const QTime t = clock_().time();
        auto number = [this](int sheet, int row, int col) {
            return platform::leading_number(values_.text(sheet, row, col));
        };
        std::array<double, kSeries> point{};
        for (int phase = 0; phase < 3; ++phase) {
            const double u = number(phase + 1, kVoltageRow, kVoltageCol);
            const double i = number(phase + 1, kCurrentRow, kCurrentCol);
            point[static_cast<std::size_t>(2 * phase)] = u == 0 ? 0.01 : u;
            point[static_cast<std::size_t>(2 * phase + 1)] = i == 0 ? 0.001 : i;
        }
        trend_.append(t, point);
    } else if (aborted()) {
        // Stopped by the operator: no failure to report; let the dialog go.
        progress_.start_close_timer();
    } else {
        report(QStringLiteral("失败!"));
    }
    set_running(false);
    emit poll_finished(ok, hist_row_);
}

bool RegularPoll::pt_callX(long start, int sheet) {
    const QPointer<RegularPoll> self(this);
    const link::ReadResult r = engine_.TX(start, link::ResultKind::Single, kBlockRegisters);
    if (!self) return false;
    if (!r) {
        QCoreApplication::processEvents();
        return false;
    }
    report(QStringLiteral("成功!"));
    const int row = hist_row_ == 1 ? 2 : hist_row_;
    write_block(values_, history_, sheet, row, r.values, clock_());
    history_.set_active_cell(sheet, row, 1);
    QCoreApplication::processEvents();
    return static_cast<bool>(self);
}

void RegularPoll::report(const QString& outcome) {
    progress_.set_message(op_label_ + outcome);
    progress_.enable_button();
    progress_.start_close_timer();
}

void RegularPoll::clear_history(int sheet) {
    if (held_) return; // an export is reading the rows
    history_.clear_range(sheet, 2, 1, kHistoryLastRow, kHistoryColumns);
    hist_row_ = 1;
}

void RegularPoll::set_held(bool held) {
    if (held_ == held) return;
    held_ = held;
    emit state_changed();
}

void RegularPoll::set_state(State s) {
    if (state_ == s) return;
    state_ = s;
    emit state_changed();
}

void RegularPoll::set_running(bool r) {
    if (running_ == r) return;
    running_ = r;
    emit state_changed();
}

} // namespace dpm::measure
