#include "measure/history_export.h"

#include "measure/regular_poll.h"
#include "platform/number_format.h"
#include "platform/prompt.h"
#include "platform/workbook.h"
#include "platform/xlsx_export.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThread>

namespace dpm::measure {

HistoryExport::HistoryExport(platform::Workbook& history, RegularPoll& poll, platform::Prompt& prompt,
                             platform::Clock clock, QObject* parent)
    : QObject(parent), history_(history), poll_(poll), prompt_(prompt), clock_(std::move(clock)) {}

HistoryExport::~HistoryExport() {
    if (thread_) {
        cancel_ = true;
        thread_->wait();
        delete thread_;
        poll_.set_held(false);
    }
}

platform::SaveRequest HistoryExport::request(const QString& save_dir) const {
    // .xlsx content under an .xls name makes Excel call the file damaged.
    return {save_dir, QStringLiteral("数据") + platform::format_stamp(clock_(), QStringLiteral("(YYMMDDhhmmss)")),
            QStringLiteral("xlsx"), QStringLiteral("*.xlsx")};
}

bool HistoryExport::start(const QString& save_dir) {
    if (running() || poll_.running()) return false;
    const auto path = prompt_.save_file(request(save_dir));
    if (!path || path->isEmpty()) return false; // cancelled: nothing to say
    return start_to(*path);
}

bool HistoryExport::start_to(const QString& path) {
    if (running() || poll_.running()) return false;
    cancel_ = false;
    result_.reset();
    poll_.set_held(true);
    const platform::Workbook& book = history_;
    thread_ = QThread::create([this, &book, path] {
        auto report = [this](qint64 done, qint64 total) {
            QMetaObject::invokeMethod(this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
            return !cancel_.load();
        };
        const bool ok = platform::write_xlsx(book, path, nullptr, report);
        QMetaObject::invokeMethod(this, [this, ok] { done(ok); }, Qt::QueuedConnection);
    });
    thread_->start();
    return true;
}

void HistoryExport::done(bool ok) {
    if (!thread_) return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    poll_.set_held(false);
    result_ = ok;
    // A cancelled or failed export ends silently.
    if (ok) prompt_.message(QStringLiteral("导出常规数据成功！"));
    emit finished(ok);
}

bool HistoryExport::wait() {
    while (running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return result_.value_or(false);
}

} // namespace dpm::measure
