#pragma once
// "保存为Excel": the whole history grid (all four sheets) written as an .xlsx
// workbook. The writing runs on a worker thread with progress reports, so
// the window stays responsive; the poll is held meanwhile so that the rows
// being read do not change.

#include "platform/clock.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <optional>

class QThread;

namespace dpm::platform {
class Prompt;
class Workbook;
struct SaveRequest;
} // namespace dpm::platform

namespace dpm::measure {

class RegularPoll;

class HistoryExport : public QObject {
    Q_OBJECT
public:
    HistoryExport(platform::Workbook& history, RegularPoll& poll, platform::Prompt& prompt,
                  platform::Clock clock = platform::system_clock(), QObject* parent = nullptr);
    ~HistoryExport() override;

    // "数据" + "(YYMMDDhhmmss)", offered in `save_dir` with the extension .xlsx.
    platform::SaveRequest request(const QString& save_dir) const;
    // Asks for the file and starts writing; false when cancelled or busy.
    bool start(const QString& save_dir);
    // Starts writing to `path` without asking.
    bool start_to(const QString& path);
    bool running() const { return thread_ != nullptr; }
    void cancel() { cancel_ = true; }
    // Dispatches events until the running export ends; its result.
    bool wait();

signals:
    void progress(qint64 done, qint64 total);
    void finished(bool ok);

private:
    void done(bool ok);

    platform::Workbook& history_;
    RegularPoll& poll_;
    platform::Prompt& prompt_;
    platform::Clock clock_;
    QThread* thread_ = nullptr;
    std::atomic<bool> cancel_{false};
    std::optional<bool> result_;
};

} // namespace dpm::measure
