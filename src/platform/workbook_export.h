#pragma once
// "保存为Excel" of any window, as a job: asks for the file (a fixed word and a
// time stamp proposed in the export folder, extension .xlsx), writes the
// workbook on a worker thread with progress reports, into a temporary file
// renamed at the end, and says the window's success message. Abort cancels
// the writing and leaves no file. The job shares the workbook it writes (and
// whatever its `prepare` step reads), so the window may close meanwhile.

#include "platform/clock.h"
#include "platform/job.h"
#include "platform/pending.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace dpm::platform {

class Workbook;

// Fills the workbook on the worker before it is written; gives up when `cancelled` turns true.
using Prepare = std::function<void(const std::atomic<bool>& cancelled)>;

struct ExportSpec {
    QString name_word;       // "数据", "谐波数据", "记录"
    QString success_message; // shown after the file is written
};

class WorkbookExport : public Job {
    Q_OBJECT
public:
    // Asks for the file in `folder`, or writes to `path` when one is given.
    // `prepare` runs on the worker before writing: it fills `book` from the
    // window's own data, so a large copy never stalls the event loop.
    WorkbookExport(Jobs& jobs, Prompt& prompt, Clock clock, ExportSpec spec,
                   std::shared_ptr<const Workbook> book, QString folder,
                   std::optional<QString> path = std::nullopt, Prepare prepare = {});
    ~WorkbookExport() override;

    // The word + "(YYMMDDhhmmss)", offered in `folder` with the extension .xlsx.
    SaveRequest request() const;
    // The file being written, and why the export failed.
    QString path() const { return path_; }
    QString error() const { return error_; }

signals:
    void progress(qint64 done, qint64 total);
    // The file is complete at `path`.
    void written(const QString& path);

protected:
    QCoro::Task<bool> run() override;
    void stop_waiting() override { cancel_ = true; }

private:
    Clock clock_;
    ExportSpec spec_;
    std::shared_ptr<const Workbook> book_;
    QString folder_;
    QString path_;
    Prepare prepare_;
    QThread* thread_ = nullptr;
    std::atomic<bool> cancel_{false};
    Pending<bool> done_;
    QString error_;
};

} // namespace dpm::platform
