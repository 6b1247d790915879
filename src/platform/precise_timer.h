#pragma once
// A single-shot timer to a point on the steady clock, precise to tens of
// microseconds: the silences of a serial line are a few milliseconds long,
// finer than QTimer's millisecond steps. On Linux a timerfd wakes the event
// loop at the deadline (no spinning); elsewhere a precise QTimer rounds up
// to the next millisecond, which is never early.

#include <QObject>

#include <chrono>

class QSocketNotifier;
class QTimer;

namespace dpm {

using SteadyTime = std::chrono::steady_clock::time_point;

class PreciseTimer : public QObject {
    Q_OBJECT
public:
    explicit PreciseTimer(QObject* parent = nullptr);
    ~PreciseTimer() override;

    // Fires timeout() once at `deadline` (at once, from the event loop, when it
    // has passed); a later start replaces the earlier deadline.
    void start_at(SteadyTime deadline);
    void stop();
    bool is_active() const { return active_; }
    SteadyTime deadline() const { return deadline_; }

signals:
    void timeout();

private:
    void fire();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* fallback_ = nullptr;
    SteadyTime deadline_{};
    bool active_ = false;
};

} // namespace dpm
