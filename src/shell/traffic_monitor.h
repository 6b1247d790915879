#pragma once
// The traffic monitor's logic: the lines it shows from the link's traffic
// log, paused or live, all frames or errors only, and the text it copies or
// saves. The window only shows these lines and forwards its buttons.

#include "link/traffic_log.h"
#include "platform/clock.h"

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace dpm::platform {
class Prompt;
}

namespace dpm::shell {

class TrafficMonitor : public QObject {
    Q_OBJECT
public:
    TrafficMonitor(link::TrafficLog& log, platform::Prompt& prompt, platform::Clock clock,
                   QObject* parent = nullptr);

    // Paused, nothing new is shown; resuming shows the ring as it is then.
    void set_paused(bool paused);
    bool paused() const { return paused_; }
    void set_errors_only(bool on);
    bool errors_only() const { return errors_only_; }
    // Empties the ring (the statistics since start stay).
    void clear();

    // The lines of the ring that pass the filter, oldest first.
    QStringList lines() const;
    // The statistics since start and over the last minute, two lines.
    QString statistics() const;
    // Asks for a file and writes the shown lines as UTF-8 text; false when
    // cancelled or not written (the operator was told why).
    QCoro::Task<bool> save(const QString& folder);

signals:
    void line_added(const QString& line); // a new frame passed the filter
    void reset();                         // the whole list changed: show lines() again

private:
    bool passes(const link::TrafficEntry& e) const {
        return !errors_only_ || e.is_error() || e.is_exception();
    }

    link::TrafficLog& log_;
    platform::Prompt& prompt_;
    platform::Clock clock_;
    bool paused_ = false;
    bool errors_only_ = false;
};

// "请求 12 · 正常 10 · 超时 1 · CRC 1 · 不全 0 · 异常 0 · 重试 2 · 平均 52 ms · 最长 80 ms"
QString statistics_line(const link::LinkStatistics& s);

} // namespace dpm::shell
