#pragma once
// The download of the records window ("召测数据" / "停止"), as a job: lock
// page 1, read the page info (position, record count N, record size S), ask
// when it will take more than a minute, then walk the pages and their
// blocks, decode each record slot into the shared record table, ask
// Retry/Cancel when a block cannot be read, and end with the summary. The
// window and dpm-cli run it; dpm-cli also resumes from a record it lacks.

#include "app/app_context.h"
#include "link/engine.h"
#include "platform/job.h"
#include "records/record_table.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <optional>

namespace dpm::records {

class RecordDownload : public platform::Job {
    Q_OBJECT
public:
    // Downloads from record `first` (0-based; 0 for the window).
    RecordDownload(app::AppContext& app, std::shared_ptr<RecordTable> table, int first = 0,
                   link::EngineOptions options = engine_options());
    static link::EngineOptions engine_options();

    // "停止": the block being read is decoded, the next is not read.
    void stop();
    // The download goes on (until "停止").
    bool run_flag() const { return run_flag_; }

    // ProgressBar2.
    int progress() const { return progress_; }
    int progress_maximum() const { return maximum_; }
    bool progress_visible() const { return progress_visible_; }
    // What the page info said: N and S.
    int record_count() const { return count_; }
    int record_size() const { return size_; }

    // "通讯将耗时：约...,确定吗？" for T seconds, or empty when T <= 60.
    static QString estimate_question(double seconds);

    // Checked once page 1's information is read, before any block: the
    // reason (shown) when the download must not go on with this count and
    // size, as when resuming a file written for another meter.
    void set_info_check(std::function<QString(int count, int size)> check) {
        info_check_ = std::move(check);
    }

signals:
    void state_changed();
    void record_decoded(int n); // n from 1; the record is in the table
    void block_read(int records_so_far, qint64 bytes);
    void refill(); // after a finished download: the chart is refilled

protected:
    // True when it ran to its end and showed the summary, and got every
    // record the meter claimed.
    QCoro::Task<bool> run() override;
    void stop_waiting() override;

private:
    QCoro::Task<bool> give_up();
    // Asks "通讯将耗时…" when it takes more than a minute; false: Cancel.
    QCoro::Task<bool> go_on_for(double seconds);
    QCoro::Task<bool> finish(int decoded);
    // Why the page info could not be taken: the message text, and the
    // exchange's fault when no info arrived at all.
    struct InfoFault {
        QString message;
        std::optional<link::LinkFault> lost;
    };
    // Page info of page `expected` into count_ and size_.
    QCoro::Task<Result<void, InfoFault>> read_info(int expected);
    // Block `k` of `page` (holding records of `count` and `size`), read until
    // it arrives; empty when the download ends (Cancel, a stop, a meter that
    // holds other records now), its message shown.
    QCoro::Task<std::optional<link::Bytes>> read_block(int page, const Layout& layout, int k,
                                                       int count, int size);
    // After a failed block: `page` selected again and its info read. Empty
    // when the page holds the download's records; else the fault of the
    // exchange that failed (the block is asked about again), or the text
    // that ends the download.
    struct Recheck {
        std::optional<link::LinkFault> lost;
        QString changed;
    };
    QCoro::Task<Recheck> recheck(int page, int count, int size);
    // Over TCP, a dropped connection made again without asking; false at
    // once on the serial link.
    QCoro::Task<bool> reconnect();

    link::Engine engine_;
    std::shared_ptr<RecordTable> table_;
    int first_;
    bool run_flag_ = false;
    bool progress_visible_ = false;
    int progress_ = 0;
    int maximum_ = 0;
    int count_ = 0;
    int decoded_ = 0; // record slots walked so far (from 1), the first_ before them included
    int size_ = 0;
    QString passed_over_; // the last fault the download went past
    std::function<QString(int, int)> info_check_;
    QString count_mismatch_; // a later page's count that differs from page 1's
    QElapsedTimer clock_;
};

} // namespace dpm::records
