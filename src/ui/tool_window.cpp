/*
 * Keeps the jobs a window has started and derives from them whether it may close. run() records
 * and starts a job and emits jobs_changed() at its start and end; the constructor's handler then
 * sets the exit button from busy() and calls show_state(). The list holds guarded pointers, so a
 * job deleted elsewhere becomes null and counts as ended.
 */
#include "ui/tool_window.h"

#include "app/export.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

namespace dpm::ui {

ToolWindow::ToolWindow(app::AppContext& app, QWidget* parent) : QDialog(parent), app_(app) {
    connect(this, &ToolWindow::jobs_changed, this, [this] {
        if (exit_) exit_->setEnabled(!busy());
        show_state();
    });
}

ToolWindow::~ToolWindow() {
    // What still runs goes on without this window, towards its end.
    for (const QPointer<platform::Job>& job : jobs_)
        if (job) {
            // Disconnected first, so that an end reported during abort() does not reach a window
            // being destroyed.
            job->disconnect(this);
            job->abort();
        }
}

bool ToolWindow::busy() const {
    return std::any_of(jobs_.begin(), jobs_.end(),
                       [](const QPointer<platform::Job>& j) { return j && j->running(); });
}

void ToolWindow::forget_ended() {
    std::erase_if(jobs_, [](const QPointer<platform::Job>& j) { return !j || !j->running(); });
}

bool ToolWindow::run(platform::Job* job) {
    forget_ended();
    jobs_.emplace_back(job);
    // Connected before start(), or the end of a job that finishes inside start() would be missed.
    connect(job, &platform::Job::finished, this, [this] {
        forget_ended();
        emit jobs_changed();
    });
    job->start();
    // A job that ended at once (refused) has told its end already.
    if (!job->running()) return false;
    emit jobs_changed();
    return true;
}

platform::WorkbookExport* ToolWindow::start_export(const platform::ExportSpec& spec,
                                                   std::shared_ptr<const platform::Workbook> book,
                                                   platform::Prepare prepare) {
    if (busy()) return nullptr;
    auto* job = app::make_export(app_, spec, std::move(book), std::nullopt, std::move(prepare));
    // Guarded, because run() can end with the job already deleted.
    QPointer<platform::WorkbookExport> started(job);
    return run(job) ? started.data() : nullptr;
}

void ToolWindow::set_exit_button(QPushButton* button) {
    exit_ = button;
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
    button->setEnabled(!busy());
}

void ToolWindow::abort_and_close() {
    for (const QPointer<platform::Job>& job : jobs_)
        if (job) job->abort();
    // An aborted job may still be winding down and keep busy() true; the flag lets closeEvent()
    // pass even then.
    force_close_ = true;
    accept();
}

void ToolWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ToolWindow::closeEvent(QCloseEvent* event) {
    // A job runs: the exit button is off, and so is every other way out.
    if (busy() && !force_close_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace dpm::ui
