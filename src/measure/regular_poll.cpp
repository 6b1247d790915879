#include "measure/regular_poll.h"

#include "measure/regular_block.h"
#include "platform/number_format.h"
#include "platform/progress.h"
#include "platform/workbook.h"

#include <cmath>

namespace dpm::measure {

namespace {
constexpr double kMaxDelaySeconds = 65; // the message says one minute; 65 s are allowed
const QString kOpLabel = QStringLiteral("召测静态参数:");
} // namespace

RegularPoll::RegularPoll(app::AppContext& app, std::shared_ptr<MeasureData> data,
                         std::optional<int> interval_ms, link::EngineOptions options)
    : Job(app.jobs, app.prompt), engine_(app.line, options, this), data_(std::move(data)),
      clock_(app.clock), interval_(interval_ms) {
    timer2_.setObjectName(QStringLiteral("Timer2"));
    connect(&timer2_, &QTimer::timeout, this, &RegularPoll::on_tick);
}

std::optional<int> RegularPoll::interval_for(const QString& delay_text) {
    const double d = platform::leading_number(delay_text);
    if (d > kMaxDelaySeconds) return std::nullopt;
    // A negative delay polls as fast as a zero one.
    return static_cast<int>(std::lround(std::max(d, 0.0) * 1000 + 1));
}

QString RegularPoll::delay_rule() {
    return QStringLiteral("延时时间最大1分钟！");
}

QCoro::Task<bool> RegularPoll::run() {
    op_label_ = kOpLabel;
    emit progress_message(op_label_ + QStringLiteral("进行中，请等待!"));
    const bool passed = co_await page_check();
    if (aborted()) co_return false;
    if (!interval_) {
        if (!passed) co_return false;
        co_return co_await pt_call();
    }
    if (!passed) {
        // Halted: "停止" stays, without the timer, until the operator presses
        // it (perhaps at once, in a handler of the state's signal).
        tick_.reset();
        set_state(State::Halted);
        if (!aborted()) co_await tick_;
        co_return false;
    }

    set_state(State::Polling);
    timer2_.start(*interval_);
    while (!aborted()) {
        tick_.reset();
        const bool tick = co_await tick_;
        // A tick already on its way when "停止" came starts no poll.
        if (!tick || aborted()) break;
        co_await pt_call();
    }
    timer2_.stop();
    co_return true;
}

void RegularPoll::stop_waiting() {
    timer2_.stop();
    engine_.abort(); // the running poll ends without further reads
    tick_.set(false);
}

void RegularPoll::on_tick() {
    // A tick that falls due while a poll or any other exchange on the line runs is skipped.
    if (tick_.awaited() && !engine_.line_busy()) tick_.set(true);
}

QCoro::Task<bool> RegularPoll::page_check() {
    if (const auto locked = co_await engine_.lock_set(0); !locked)
        co_return co_await check_failed(QStringLiteral("锁定0页数据失败！") +
                                        link::reason_line(locked.error()));
    const auto r = co_await engine_.TX(0x0000, link::ResultKind::Int16, 2);
    if (!r)
        co_return co_await check_failed(QStringLiteral("召测页面信息失败！") +
                                        link::reason_line(r.error()));
    const int p = static_cast<int>((*r)[1]) & 0xFF;
    if (p != 0)
        co_return co_await check_failed(QStringLiteral("页面位置为第") + QString::number(p) +
                                        QStringLiteral("页，请重新定位！"));
    co_return true;
}

QCoro::Task<bool> RegularPoll::check_failed(QString text) {
    // The wait dialog closes with the failure, then the message says it.
    emit progress_outcome(text);
    co_await prompt().message(text);
    co_return false;
}

QCoro::Task<bool> RegularPoll::pt_call() {
    if (data_->hist_row < kHistoryLastRow) ++data_->hist_row;
    bool ok = true;
    for (int s = 1; s <= kSheets && ok; ++s)
        ok = co_await pt_callX(kBlockStart[static_cast<std::size_t>(s - 1)], s);
    if (ok) {
        const QTime t = clock_().time();
        auto number = [this](int sheet, int row, int col) {
            return platform::leading_number(data_->values.text(sheet, row, col));
        };
        std::array<double, kSeries> point{};
        for (int phase = 0; phase < 3; ++phase) {
            const double u = number(phase + 1, kVoltageRow, kVoltageCol);
            const double i = number(phase + 1, kCurrentRow, kCurrentCol);
            point[static_cast<std::size_t>(2 * phase)] = u == 0 ? 0.01 : u;
            point[static_cast<std::size_t>(2 * phase + 1)] = i == 0 ? 0.001 : i;
        }
        data_->trend.append(t, point);
    } else if (aborted()) {
        emit progress_closing(); // stopped by the operator: no failure to report
    } else {
        emit progress_outcome(op_label_ + QStringLiteral("失败!"));
    }
    emit polled(ok, data_->hist_row);
    co_return ok;
}

QCoro::Task<bool> RegularPoll::pt_callX(long start, int sheet) {
    const auto r = co_await engine_.TX(start, link::ResultKind::Single, kBlockRegisters);
    if (!r) co_return false;
    emit progress_outcome(op_label_ + QStringLiteral("成功!"));
    const int row = data_->hist_row == 1 ? 2 : data_->hist_row;
    write_block(data_->values, data_->history, sheet, row, *r, clock_());
    data_->history.set_active_cell(sheet, row, 1);
    co_return true;
}

void RegularPoll::set_state(State s) {
    state_ = s;
    emit state_changed();
}

void show_progress(const RegularPoll& poll, const QObject* context, platform::Progress& progress) {
    QObject::connect(&poll, &RegularPoll::progress_message, context,
                     [&progress](const QString& text) { progress.set_message(text); });
    QObject::connect(&poll, &RegularPoll::progress_outcome, context,
                     [&progress](const QString& text) {
                         progress.set_message(text);
                         progress.enable_button();
                         progress.start_close_timer();
                     });
    QObject::connect(&poll, &RegularPoll::progress_closing, context,
                     [&progress] { progress.start_close_timer(); });
}

} // namespace dpm::measure
