#pragma once
// "保存为Excel" of any window: asks for the file (a fixed word and a time
// stamp proposed in the export folder, extension .xlsx), writes the workbook
// on a worker thread with progress reports and cancel, into a temporary file
// renamed at the end, and says the window's success message. The window is
// held meanwhile (hooks), so the cells being written do not change.

#include "platform/clock.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

class QThread;

namespace dpm::platform {

class Prompt;
class Workbook;
struct SaveRequest;

struct ExportSpec {
    QString name_word;       // "数据", "谐波数据", "记录"
    QString success_message; // shown after the file is written
};

struct ExportHooks {
    std::function<bool()> busy;     // true while the window cannot export (a transaction runs)
    std::function<void(bool)> hold; // the window keeps its cells unchanged while held
    // Runs on the worker before writing: fills the exported workbook from the
    // window's own data, so a large copy never stalls the event loop.
    std::function<void()> prepare;
};

class WorkbookExport : public QObject {
    Q_OBJECT
public:
    WorkbookExport(const Workbook& book, Prompt& prompt, Clock clock, ExportSpec spec,
                   ExportHooks hooks = {}, QObject* parent = nullptr);
    ~WorkbookExport() override;

    // The word + "(YYMMDDhhmmss)", offered in `save_dir` with the extension .xlsx.
    SaveRequest request(const QString& save_dir) const;
    // Asks for the file and starts writing; false when cancelled or busy.
    bool start(const QString& save_dir);
    // Starts writing to `path` without asking.
    bool start_to(const QString& path);
    bool running() const { return thread_ != nullptr; }
    void cancel() { cancel_ = true; }
    // Dispatches events until the running export ends; its result.
    bool wait();
    // The file of the last export started, and why the last one failed.
    QString path() const { return path_; }
    QString error() const { return error_; }

signals:
    void progress(qint64 done, qint64 total);
    void finished(bool ok);

private:
    void done(bool ok, const QString& error);
    void hold(bool on) {
        if (hooks_.hold) hooks_.hold(on);
    }

    const Workbook& book_;
    Prompt& prompt_;
    Clock clock_;
    ExportSpec spec_;
    ExportHooks hooks_;
    QThread* thread_ = nullptr;
    std::atomic<bool> cancel_{false};
    std::optional<bool> result_;
    QString path_;
    QString error_;
};

} // namespace dpm::platform
