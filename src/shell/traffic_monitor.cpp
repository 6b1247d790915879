#include "shell/traffic_monitor.h"

#include "platform/number_format.h"
#include "platform/prompt.h"

#include <QSaveFile>

namespace dpm::shell {

TrafficMonitor::TrafficMonitor(link::TrafficLog& log, platform::Prompt& prompt,
                               platform::Clock clock, QObject* parent)
    : QObject(parent), log_(log), prompt_(prompt), clock_(std::move(clock)) {
    connect(&log_, &link::TrafficLog::recorded, this, [this](const link::TrafficEntry& e) {
        if (!paused_ && passes(e)) emit line_added(link::traffic_line(e));
    });
}

void TrafficMonitor::set_paused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    if (!paused_) emit reset();
}

void TrafficMonitor::set_errors_only(bool on) {
    if (errors_only_ == on) return;
    errors_only_ = on;
    emit reset();
}

void TrafficMonitor::clear() {
    log_.clear();
    emit reset();
}

QStringList TrafficMonitor::lines() const {
    QStringList out;
    for (const link::TrafficEntry& e : log_.entries())
        if (passes(e)) out << link::traffic_line(e);
    return out;
}

QString statistics_line(const link::LinkStatistics& s) {
    return QStringLiteral("请求 %1 · 正常 %2 · 超时 %3 · CRC %4 · 不全 %5 · 异常 %6 · 链路 %7 · "
                          "重试 %8 · 平均 %9 ms · 最长 %10 ms")
        .arg(s.requests)
        .arg(s.good)
        .arg(s.timeouts)
        .arg(s.crc_faults)
        .arg(s.short_replies)
        .arg(s.exceptions)
        .arg(s.link_failures)
        .arg(s.retries)
        .arg(qRound64(s.mean_reply_ms()))
        .arg(s.worst_reply_ms);
}

QString TrafficMonitor::statistics() const {
    return QStringLiteral("启动以来：") + statistics_line(log_.since_start()) +
           QStringLiteral("\n最近一分钟：") + statistics_line(log_.last_minute());
}

namespace {
// Touches nothing of the monitor: its window may close while the operator chooses.
QCoro::Task<bool> save_text(platform::Prompt& prompt, platform::SaveRequest request,
                            QByteArray text) {
    const auto path = co_await prompt.save_file(std::move(request));
    if (!path || path->isEmpty()) co_return false;
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        co_await prompt.message(QStringLiteral("无法保存文件：") + *path + QLatin1Char('\n') +
                                file.errorString());
        co_return false;
    }
    co_return true;
}
} // namespace

QCoro::Task<bool> TrafficMonitor::save(const QString& folder) {
    platform::SaveRequest request;
    request.directory = folder;
    request.file_name = QStringLiteral("通讯监视") +
                        platform::format_stamp(clock_(), QStringLiteral("(YYMMDDhhmmss)"));
    request.extension = QStringLiteral("txt");
    request.filter = QStringLiteral("*.txt");
    // What is shown now is saved, whatever comes while the dialog is open.
    const QByteArray text =
        (statistics() + QLatin1Char('\n') + lines().join(QLatin1Char('\n')) + QLatin1Char('\n'))
            .toUtf8();
    return save_text(prompt_, std::move(request), text);
}

} // namespace dpm::shell
