#pragma once
// "现场诊断": the wiring verdicts (green, amber, red, with the reason), the
// phasor diagram and the power-quality table of the main window's latest
// poll, updated live while it polls, and beside that table the survey of
// the polls' 10-minute intervals; "召测谐波与标识" adds the harmonic
// orders and the meter's identification, "导出调试报告" writes the one-page
// report. A window of its own beside the main window: the main window hands
// it each poll and says when the line is free for its read.

#include "app/app_context.h"
#include "diagnostics/site_survey.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace dpm::platform {
class Job;
class Prompt;
class Workbook;
} // namespace dpm::platform

namespace dpm::diagnostics {

class PhasorDiagram;

class DiagnosticsWindow : public QWidget {
    Q_OBJECT
public:
    // The window's jobs ask and tell through `prompt`; none: message boxes over this window.
    explicit DiagnosticsWindow(app::AppContext& app,
                               std::shared_ptr<platform::Prompt> prompt = nullptr,
                               QWidget* parent = nullptr);
    ~DiagnosticsWindow() override;

    // A poll of the main window wrote history row `row`.
    void take_poll(const platform::Workbook& history, int row);
    // Nothing else uses the line: the read may start.
    void set_line_free(bool free);
    // The read runs: nothing else may start on the line.
    bool busy() const { return !read_.isNull(); }
    const SiteSurvey& survey() const { return *survey_; }
    // The link as the report states it.
    QString link_text() const;

signals:
    void busy_changed();

protected:
    // Closing stops the read and answers its open message: nothing the
    // operator no longer sees holds the line.
    void closeEvent(QCloseEvent* event) override;

private:
    void start_read();
    void start_report();
    void show_survey();
    void show_interval_survey();
    void show_state();

    app::AppContext& app_;
    std::shared_ptr<SiteSurvey> survey_ = std::make_shared<SiteSurvey>();
    // Messages of the window's jobs come up over this window.
    std::shared_ptr<platform::Prompt> prompt_;
    QPointer<platform::Job> read_;
    QPointer<platform::Job> report_;
    bool line_free_ = false;

    QLabel* banner_ = nullptr;
    QLabel* identification_ = nullptr;
    QLabel* times_ = nullptr;
    QDoubleSpinBox* nominal_ = nullptr;
    QTableWidget* verdicts_ = nullptr;
    QTableWidget* quality_ = nullptr;
    QTabWidget* quality_tabs_ = nullptr;
    QLabel* interval_note_ = nullptr;
    QTableWidget* interval_survey_ = nullptr;
    PhasorDiagram* phasors_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* read_button_ = nullptr;
    QPushButton* report_button_ = nullptr;
};

} // namespace dpm::diagnostics
