#include "platform/workbook_export.h"

#include "platform/number_format.h"
#include "platform/workbook.h"
#include "platform/xlsx_export.h"

#include <QThread>

namespace dpm::platform {

WorkbookExport::WorkbookExport(Jobs& jobs, Prompt& prompt, Clock clock, ExportSpec spec,
                               std::shared_ptr<const Workbook> book, QString folder,
                               std::optional<QString> path, Prepare prepare)
    : Job(jobs, prompt), clock_(std::move(clock)), spec_(std::move(spec)), book_(std::move(book)),
      folder_(std::move(folder)), path_(path.value_or(QString())), prepare_(std::move(prepare)) {}

WorkbookExport::~WorkbookExport() {
    // The job ends only after its worker, so this finds none running.
    if (thread_) {
        cancel_ = true;
        thread_->wait();
        delete thread_;
    }
}

SaveRequest WorkbookExport::request() const {
    // .xlsx content under an .xls name makes Excel call the file damaged.
    return {folder_, spec_.name_word + format_stamp(clock_(), QStringLiteral("(YYMMDDhhmmss)")),
            QStringLiteral("xlsx"), QStringLiteral("*.xlsx")};
}

QCoro::Task<bool> WorkbookExport::run() {
    if (path_.isEmpty()) {
        const auto chosen = co_await prompt().save_file(request());
        if (!chosen || chosen->isEmpty() || aborted()) co_return false; // cancelled: nothing to say
        path_ = *chosen;
    }
    const QString path = path_;
    QString why;
    thread_ = QThread::create([this, path, &why] {
        auto report = [this](qint64 done, qint64 total) {
            QMetaObject::invokeMethod(
                this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
            return !cancel_.load();
        };
        if (prepare_) prepare_(cancel_);
        bool ok = false;
        if (!cancel_.load()) { // an export stopped while the workbook was filled writes nothing
            const auto written = write_xlsx(*book_, path, report);
            if (!written) why = written.error();
            ok = written.ok();
        }
        QMetaObject::invokeMethod(
            this, [this, ok] { done_.set(ok); }, Qt::QueuedConnection);
    });
    thread_->start();
    const bool ok = co_await done_;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    error_ = why;
    // A cancelled or failed export ends silently, as the windows always did.
    if (!ok) co_return false;
    emit written(path_);
    co_await prompt().message(spec_.success_message);
    co_return true;
}

} // namespace dpm::platform
