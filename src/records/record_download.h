#pragma once
// The download of the records window ("召测数据" / "停止"): lock page 1, read
// the page info (position, record count N, record size S), ask when it will
// take more than a minute, then walk the pages and their blocks, decode each
// record slot into the record table, ask Retry/Cancel when a block cannot be
// read, and end with the summary. The window and dpm-cli drive this class;
// dpm-cli also resumes from a record it lacks.

#include "link/engine.h"
#include "records/record_table.h"

#include <QElapsedTimer>
#include <QObject>

namespace dpm::platform {
class Prompt;
}

namespace dpm::records {

class RecordDownload : public QObject {
    Q_OBJECT
public:
    RecordDownload(link::SharedLink& link, RecordTable& table, platform::Prompt& prompt,
                   QObject* parent = nullptr);
    static link::EngineOptions engine_options();

    // Command1(0): starts a download, or stops the running one.
    void command_clicked();
    QString caption() const;
    // One download from record `first` (0-based; 0 for the window). True when
    // it ran to its end and showed the summary.
    bool call_jl(int first = 0);
    // "停止": the block being read is decoded, the next is not read.
    void stop();
    bool running() const { return running_; }
    bool run_flag() const { return run_flag_; }

    // ProgressBar2.
    int progress() const { return progress_; }
    int progress_maximum() const { return maximum_; }
    bool progress_visible() const { return progress_visible_; }
    // What the page info said: N and S.
    int record_count() const { return count_; }
    int record_size() const { return size_; }
    link::Engine& engine() { return engine_; }

    // "通讯将耗时：约...,确定吗？" for T seconds, or empty when T <= 60.
    static QString estimate_question(double seconds);

signals:
    void state_changed();
    void record_decoded(int n); // n from 1; the record is in the table
    void block_read(int records_so_far, qint64 bytes);
    void refill(); // after a finished download: the chart is refilled

private:
    bool abort();
    bool finish(int decoded);
    // Page info of page `expected`; empty with the message text when it fails.
    bool read_info(int expected, QString* message);
    void set_running(bool on);

    link::Engine engine_; // first: destroyed last
    RecordTable& table_;
    platform::Prompt& prompt_;
    bool running_ = false;
    bool run_flag_ = false;
    bool progress_visible_ = false;
    int progress_ = 0;
    int maximum_ = 0;
    int count_ = 0;
    int size_ = 0;
    QString passed_over_; // the last fault the download went past
    QElapsedTimer clock_;
};

} // namespace dpm::records
