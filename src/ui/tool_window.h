#pragma once
// The base of the harmonics, parameter and records windows. Each is opened
// modal to the main window and closed by its exit button, which is off while
// one of the window's jobs runs; Escape never closes it, and a close request
// during a job is refused. The window observes its jobs (an acquisition, a
// read or write, a download, the export of its workbook): when the window
// goes (the main window closes, the program ends) it aborts them and lets go,
// and each job winds down on its own with whatever it shares.

#include "app/app_context.h"
#include "platform/job.h"
#include "platform/workbook_export.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

class QPushButton;

namespace dpm::platform {
class Workbook;
}

namespace dpm::ui {

class ToolWindow : public QDialog {
    Q_OBJECT
public:
    ToolWindow(app::AppContext& app, QWidget* parent);
    ~ToolWindow() override;

    // A job of this window runs.
    bool busy() const;
    // Stops what runs and closes ("返回主界面" during a download).
    void abort_and_close();

signals:
    // A job of the window started or ended.
    void jobs_changed();

protected:
    // A close during a job is refused (the exit button is off meanwhile).
    void closeEvent(QCloseEvent* event) override;
    // Escape never closes the window; its exit button does.
    void keyPressEvent(QKeyEvent* event) override;

    // Starts `job` as one of this window's; false (job deleted) when it did not start.
    bool run(platform::Job* job);
    // "保存为Excel": asks for the file and writes `book` (filled by `prepare`
    // on the worker, when given).
    platform::WorkbookExport* start_export(const platform::ExportSpec& spec,
                                           std::shared_ptr<const platform::Workbook> book,
                                           platform::Prepare prepare = {});
    // The exit button: closes the window, off while a job runs.
    void set_exit_button(QPushButton* button);
    // The window shows its state again (a job started or ended).
    virtual void show_state() = 0;

    app::AppContext& app_;

private:
    void forget_ended();

    std::vector<QPointer<platform::Job>> jobs_;
    QPointer<QPushButton> exit_;
    bool force_close_ = false;
};

} // namespace dpm::ui
