#include "platform/workbook_export.h"

#include "platform/number_format.h"
#include "platform/prompt.h"
#include "platform/workbook.h"
#include "platform/xlsx_export.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace dpm::platform {

WorkbookExport::WorkbookExport(const Workbook& book, Prompt& prompt, Clock clock, ExportSpec spec,
                               ExportHooks hooks, QObject* parent)
    : QObject(parent), book_(book), prompt_(prompt), clock_(std::move(clock)),
      spec_(std::move(spec)), hooks_(std::move(hooks)) {}

WorkbookExport::~WorkbookExport() {
    if (thread_) {
        cancel_ = true;
        thread_->wait();
        delete thread_;
        hold(false);
    }
}

SaveRequest WorkbookExport::request(const QString& save_dir) const {
    // .xlsx content under an .xls name makes Excel call the file damaged.
    return {save_dir, spec_.name_word + format_stamp(clock_(), QStringLiteral("(YYMMDDhhmmss)")),
            QStringLiteral("xlsx"), QStringLiteral("*.xlsx")};
}

bool WorkbookExport::start(const QString& save_dir) {
    if (running() || (hooks_.busy && hooks_.busy())) return false;
    const auto path = prompt_.save_file(request(save_dir));
    if (!path || path->isEmpty()) return false; // cancelled: nothing to say
    return start_to(*path);
}

bool WorkbookExport::start_to(const QString& path) {
    if (running() || (hooks_.busy && hooks_.busy())) return false;
    cancel_ = false;
    result_.reset();
    path_ = path;
    error_.clear();
    hold(true);
    thread_ = QThread::create([this, path] {
        auto report = [this](qint64 done, qint64 total) {
            QMetaObject::invokeMethod(
                this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
            return !cancel_.load();
        };
        QString why;
        if (hooks_.prepare) hooks_.prepare();
        const bool ok = write_xlsx(book_, path, &why, report);
        QMetaObject::invokeMethod(
            this, [this, ok, why] { done(ok, why); }, Qt::QueuedConnection);
    });
    thread_->start();
    return true;
}

void WorkbookExport::done(bool ok, const QString& error) {
    if (!thread_) return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    hold(false);
    result_ = ok;
    error_ = error;
    // A cancelled or failed export ends silently, as the windows always did.
    if (ok) prompt_.message(spec_.success_message);
    emit finished(ok);
}

bool WorkbookExport::wait() {
    while (running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return result_.value_or(false);
}

} // namespace dpm::platform
