/*
 * Keeps the rows of the traffic view in step with the link's log. A recorded frame that passes the
 * pause and error filter waits in `pending_` until the timer or a direct call runs `flush`, which
 * appends the waiting frames together. `show_ring` instead drops rows and waiting frames and
 * rebuilds from the log's entries; resuming, switching the filter and clearing go that way. Lines
 * are formatted from the stored frames on demand, for the view and for the saved text alike.
 */
#include "shell/traffic_monitor.h"

#include "platform/number_format.h"
#include "platform/prompt.h"

#include <QCoreApplication>
#include <QSaveFile>

namespace dpm::shell {

TrafficMonitor::TrafficMonitor(link::TrafficLog& log, platform::Prompt& prompt,
                               platform::Clock clock, QObject* parent)
    : QAbstractListModel(parent), log_(log), prompt_(prompt), clock_(std::move(clock)) {
    // Ten insertions a second at most: a view repaints no faster than that is read.
    flush_timer_.setSingleShot(true);
    flush_timer_.setInterval(100);
    connect(&flush_timer_, &QTimer::timeout, this, &TrafficMonitor::flush);
    connect(&log_, &link::TrafficLog::recorded, this, [this](const link::TrafficEntry& e) {
        if (paused_ || !passes(e)) return;
        pending_.push_back(e);
        // A running timer is not restarted: under steady traffic that would put the insertion off
        // again and again.
        if (!flush_timer_.isActive()) flush_timer_.start();
    });
    show_ring();
}

int TrafficMonitor::rowCount(const QModelIndex& parent) const {
    // A flat list: a row has no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant TrafficMonitor::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    return line(index.row());
}

QString TrafficMonitor::line(int row) const {
    return link::traffic_line(shown_[static_cast<std::size_t>(row)]);
}

void TrafficMonitor::flush() {
    // Direct calls come here too, and would otherwise leave a timeout with nothing to add.
    flush_timer_.stop();
    if (pending_.empty()) return;
    const std::size_t room = log_.capacity();
    // Of a burst larger than the log's capacity only the newest frames are kept, so the rows never
    // need to exceed it.
    if (pending_.size() > room)
        pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(room));
    const std::size_t total = shown_.size() + pending_.size();
    if (total > room) {
        // With a capacity of 1000, 980 rows and 50 waiting frames make 1030, so the 30 oldest rows
        // go. `pending_` alone fits by now, so an excess means there are rows to drop and the
        // removed range is never empty.
        const std::size_t drop = std::min(total - room, shown_.size());
        beginRemoveRows({}, 0, static_cast<int>(drop) - 1);
        shown_.erase(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(drop));
        endRemoveRows();
    }
    const int first = static_cast<int>(shown_.size());
    beginInsertRows({}, first, first + static_cast<int>(pending_.size()) - 1);
    std::move(pending_.begin(), pending_.end(), std::back_inserter(shown_));
    pending_.clear();
    endInsertRows();
}

void TrafficMonitor::show_ring() {
    beginResetModel();
    flush_timer_.stop();
    // The rows are rebuilt from the log, so a waiting frame that it still holds would appear a
    // second time at the next flush.
    pending_.clear();
    shown_.clear();
    for (const link::TrafficEntry& e : log_.entries())
        if (passes(e)) shown_.push_back(e);
    endResetModel();
}

// Frames that came during a pause were never queued, so resuming rereads the log and recovers
// those it still holds.
void TrafficMonitor::set_paused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    if (paused_)
        flush(); // what came before the click is shown
    else
        show_ring();
}

void TrafficMonitor::set_errors_only(bool on) {
    if (errors_only_ == on) return;
    errors_only_ = on;
    show_ring();
}

void TrafficMonitor::clear() {
    // The log goes first: `show_ring` reads it and would bring the old frames back.
    log_.clear();
    show_ring();
}

QStringList TrafficMonitor::lines() {
    flush();
    QStringList out;
    out.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        out << line(row);
    return out;
}

QString statistics_line(const link::LinkStatistics& s) {
    // The arguments fill %1 to %12 in order, so a new counter needs its place in both the text and
    // the chain. The mean is rounded to whole milliseconds: 51.6 shows as 52.
    return QCoreApplication::translate("dpm::shell",
                                       "请求 %1 · 正常 %2 · 超时 %3 · CRC %4 · 不全 %5 · 异常 %6 · "
                                       "链路 %7 · 重试 %8 · 无关帧 %9 · 回显 %10 · 平均 %11 ms · "
                                       "最长 %12 ms")
        .arg(s.requests)
        .arg(s.good)
        .arg(s.timeouts)
        .arg(s.crc_faults)
        .arg(s.short_replies)
        .arg(s.exceptions)
        .arg(s.link_failures)
        .arg(s.retries)
        .arg(s.strays)
        .arg(s.echoes)
        .arg(qRound64(s.mean_reply_ms()))
        .arg(s.worst_reply_ms);
}

QString TrafficMonitor::statistics() const {
    return tr("启动以来：") + statistics_line(log_.since_start()) + tr("\n最近一分钟：") +
           statistics_line(log_.last_minute());
}

namespace {
// Touches nothing of the monitor: its window may close while the operator chooses.
QCoro::Task<bool> save_text(platform::Prompt& prompt, platform::SaveRequest request,
                            QByteArray text) {
    const auto path = co_await prompt.save_file(std::move(request));
    if (!path || path->isEmpty()) co_return false;
    QSaveFile file(*path);
    // QSaveFile puts the new content in place only at commit, so a failed or short write leaves a
    // file already there as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        co_await prompt.message(QCoreApplication::translate("dpm::shell", "无法保存文件：") +
                                *path + QLatin1Char('\n') + file.errorString());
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
    // The request and text are passed by value and live in the coroutine; the prompt is only
    // referenced and must outlast the dialog.
    return save_text(prompt_, std::move(request), text);
}

} // namespace dpm::shell
