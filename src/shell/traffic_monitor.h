#pragma once
// The traffic monitor's logic: a list model of the frames it shows from the
// link's traffic log, paused or live, all frames or errors only, and the text
// it copies or saves. It keeps the frames as they came (bytes, outcome,
// times) and makes a line of one only when a view shows it or it is saved;
// frames that come between two turns of the event loop are added as one
// insertion. The window only shows the model and forwards its buttons.

#include "link/traffic_log.h"
#include "platform/clock.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <deque>
#include <vector>

namespace dpm::platform {
class Prompt;
}

namespace dpm::shell {

class TrafficMonitor : public QAbstractListModel {
    Q_OBJECT
public:
    TrafficMonitor(link::TrafficLog& log, platform::Prompt& prompt, platform::Clock clock,
                   QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Paused, nothing new is shown; resuming shows the ring as it is then.
    void set_paused(bool paused);
    bool paused() const { return paused_; }
    void set_errors_only(bool on);
    bool errors_only() const { return errors_only_; }
    // Empties the ring (the statistics since start stay).
    void clear();
    // Adds the frames recorded since the last insertion now.
    void flush();

    const link::TrafficEntry& frame(int row) const { return shown_[static_cast<std::size_t>(row)]; }
    QString line(int row) const;
    // The shown lines, oldest first, with the frames not yet added.
    QStringList lines();
    // The statistics since start and over the last minute, two lines.
    QString statistics() const;
    // Asks for a file and writes the shown lines as UTF-8 text; false when
    // cancelled or not written (the operator was told why).
    QCoro::Task<bool> save(const QString& folder);

private:
    bool passes(const link::TrafficEntry& e) const {
        return !errors_only_ || e.is_error() || e.is_exception();
    }
    void show_ring();

    link::TrafficLog& log_;
    platform::Prompt& prompt_;
    platform::Clock clock_;
    std::deque<link::TrafficEntry> shown_; // at most the log's capacity
    std::vector<link::TrafficEntry> pending_;
    QTimer flush_timer_;
    bool paused_ = false;
    bool errors_only_ = false;
};

// "请求 12 · 正常 10 · 超时 1 · CRC 1 · 不全 0 · 异常 0 · 重试 2 · 平均 52 ms · 最长 80 ms"
QString statistics_line(const link::LinkStatistics& s);

} // namespace dpm::shell
