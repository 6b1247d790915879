#include "measure/regular_poll.h"

#include "measure/poll_steps.h"
#include "platform/number_format.h"
#include "platform/progress.h"

#include <QCoreApplication>

#include <cmath>

namespace dpm::measure {

namespace {
constexpr double kMaxDelaySeconds = 65; // the message says one minute; 65 s are allowed
const char* const kOpLabel = QT_TRANSLATE_NOOP("dpm::measure", "召测静态参数:");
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
    return tr("延时时间最大1分钟！");
}

QCoro::Task<bool> RegularPoll::run() {
    op_label_ = QCoreApplication::translate("dpm::measure", kOpLabel);
    emit progress_message(op_label_ + tr("进行中，请等待!"));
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
    const PageCheck c = co_await check_page(engine_);
    if (c.passed) co_return true;
    // The wait dialog closes with the failure, then the message says it.
    emit progress_outcome(c.text);
    co_await prompt().message(c.text);
    co_return false;
}

QCoro::Task<bool> RegularPoll::pt_call() {
    const BlockRead said = [this](int, const link::Values&) {
        emit progress_outcome(op_label_ + tr("成功!"));
    };
    const auto read = co_await read_blocks(engine_, *data_, clock_, said);
    if (!read && aborted())
        emit progress_closing(); // stopped by the operator: no failure to report
    else if (!read)
        emit progress_outcome(op_label_ + tr("失败!"));
    emit polled(read.ok(), data_->hist_row);
    co_return read.ok();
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
