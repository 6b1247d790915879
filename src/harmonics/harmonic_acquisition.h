#pragma once
// The acquisition of the harmonics window ("召测数据"), as a job: lock page 0,
// check the page position, read phases A, B and C (call_xb) into the shared
// harmonic workbook, release the page on every path (an abort included),
// report progress 16/32/48/100. It owns its engine (a write whose port cannot
// be set up still waits for its time-out). The window and dpm-cli both run
// this job.

#include "app/app_context.h"
#include "link/engine.h"
#include "platform/job.h"

#include <memory>

namespace dpm::platform {
class Workbook;
}

namespace dpm::harmonics {

class HarmonicAcquisition : public platform::Job {
    Q_OBJECT
public:
    static constexpr std::int32_t kLock = static_cast<std::int32_t>(0x80000000u);
    static constexpr std::int32_t kRelease = 0x40000000;

    // `prompt`: where its questions and messages go, when not the program's.
    HarmonicAcquisition(app::AppContext& app, std::shared_ptr<platform::Workbook> book,
                        link::EngineOptions options = engine_options(),
                        platform::Prompt* prompt = nullptr);
    static link::EngineOptions engine_options();

    // Run as the first part of a larger read: `label` ("召测谐波与标识:")
    // stands before "失败!" in place of the harmonics window's own, and no
    // "成功!" comes, the larger read saying so once it is done as a whole.
    void run_as_part_of(QString label) { part_of_ = std::move(label); }

    // PBar1: 0..100.
    int progress() const { return progress_; }
    // What progress() stands at once all three phases are read (16 a phase);
    // it goes to 100 as the acquisition ends well.
    static constexpr int kAllPhasesRead = 48;
    // The first phase (1..3) a failed acquisition did not read: it and the
    // phases after it were emptied, none of them holds an earlier
    // acquisition's values any more. 0 when nothing was emptied.
    int emptied_from() const { return emptied_from_; }

signals:
    void progress_changed(int value);
    // After a complete acquisition, or after a failed one emptied its
    // sheets: the charts are refilled (re_chart).
    void refill();

protected:
    // True when all three phases were read.
    QCoro::Task<bool> run() override;
    // The page release that ends every acquisition is never cut short.
    void stop_waiting() override {
        if (!releasing_) engine_.abort();
    }

private:
    QCoro::Task<bool> call_xb(long base, int phase);
    void step(int amount);

    link::Engine engine_;
    std::shared_ptr<platform::Workbook> book_;
    int progress_ = 0;
    int emptied_from_ = 0;
    bool releasing_ = false;
    bool cancelled_ = false; // at the waveform's retry question
    QString op_label_;
    QString part_of_;
};

} // namespace dpm::harmonics
