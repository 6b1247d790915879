#pragma once
// The acquisition of the harmonics window ("召测数据"): lock page 0, check
// the page position, read phases A, B and C (call_xb) into the harmonic
// workbook, release the page on every path, report progress 16/32/48/100.
// The window and dpm-cli both drive this class; it owns the window's engine
// (a write whose port cannot be set up still waits for its time-out).

#include "link/engine.h"

#include <QObject>

namespace dpm::platform {
class Prompt;
class Workbook;
} // namespace dpm::platform

namespace dpm::harmonics {

class HarmonicAcquisition : public QObject {
    Q_OBJECT
public:
    static constexpr std::int32_t kLock = static_cast<std::int32_t>(0x80000000u);
    static constexpr std::int32_t kRelease = 0x40000000;

    HarmonicAcquisition(link::SharedLink& link, platform::Workbook& book, platform::Prompt& prompt,
                        QObject* parent = nullptr);
    static link::EngineOptions engine_options();

    // Command1: one whole acquisition; true when all three phases were read.
    // Refused (false at once) while one runs.
    bool acquire();
    bool call_xb(long base, int phase);

    bool running() const { return running_; }
    // PBar1: 0..100, shown only during an acquisition.
    int progress() const { return progress_; }
    bool progress_visible() const { return running_; }
    QString op_label() const { return op_label_; }
    link::Engine& engine() { return engine_; }

signals:
    void state_changed();
    void progress_changed(int value);
    // After a complete acquisition: the charts are refilled (re_chart).
    void refill();

private:
    void step(int amount);
    void set_running(bool on);
    // False when this object went away during the wait (its window closed).
    bool alive() const { return !gone_; }

    link::Engine engine_; // first: destroyed last
    platform::Workbook& book_;
    platform::Prompt& prompt_;
    bool running_ = false;
    bool gone_ = false;
    int progress_ = 0;
    QString op_label_;
};

} // namespace dpm::harmonics
