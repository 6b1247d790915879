#pragma once
// The main window frm_main, the program's shell: the link bar on top with
// "仪表设置", the measurement window below it, the other windows (opened
// modal to this one, one at a time, each deleted when it closes), the
// traffic monitor (its button or F12 from any window) and the settings file,
// read at start and written at every close.

#include "app/app_context.h"
#include "measure/measure_window.h"
#include "shell/link_bar.h"
#include "shell/settings_file.h"

#include <QMainWindow>
#include <QPointer>

class QDialog;
class QPushButton;

namespace dpm::diagnostics {
class DiagnosticsWindow;
}

namespace dpm::shell {

class LinkBarWidget;
class TrafficWindow;

struct MainWindowOptions {
    bool advanced = false; // shows the TCP link and the records button
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(app::AppContext& app, const QString& settings_path, MainWindowOptions options,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The load steps: port list, settings, caption, the measurement part.
    // The large-font check comes before them (start_main_window).
    void load();
    // A settings file that could not be read and was kept aside: what the
    // operator is told once the window shows. Empty when there is none.
    QString settings_set_aside() const { return settings_.set_aside(); }
    // Closed for good: by "退出", the window system or the end of the session.
    bool closed() const { return closed_; }
    LinkBar& link_bar() { return bar_; }
    // The wait dialog, which steps aside while a prompt is open or the
    // diagnostics window is in front (it stays on top of every window).
    ui::ProgressDialog& frm_press() { return measure_->frm_press(); }
    void set_prompt_open(bool open);

    // Opens another window modal to this one, as every window button does:
    // the buttons here are off while it is open, and it is deleted when it
    // closes, whoever closed it. Refused (false, window deleted) while a
    // poll or an export runs or another window is open.
    bool open_window(QDialog* window);
    // "通讯监视": opened (or raised) by its button or F12 in any window.
    void show_traffic_monitor();
    // "现场诊断": opened (or raised), a window of its own fed by every poll.
    void show_diagnostics();
    // "搜索仪表": scans the chosen port (the chosen rate first, then the
    // others, addresses 1-247) until a meter answers, and sets its address
    // and rate in the link bar.
    void search_meters();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open_tool(measure::MeasureWindow::Tool tool);
    void show_state();
    // Another window holds the line: a tool window, or the diagnostics' read.
    bool line_taken() const;
    void place_press();
    // A serial port refused for want of rights: says how to get them, once.
    void tell_if_denied(const link::LinkFault& fault);

    app::AppContext& app_;
    MainWindowOptions options_;
    SettingsFile settings_;
    LinkBar bar_;
    LinkBarWidget* bar_widget_ = nullptr;
    QPushButton* settings_button_ = nullptr;
    measure::MeasureWindow* measure_ = nullptr;
    QPointer<QDialog> tool_;
    QPointer<TrafficWindow> monitor_;
    QPointer<diagnostics::DiagnosticsWindow> diagnostics_;
    QPointer<platform::Job> search_;
    QPushButton* search_button_ = nullptr;
    bool loaded_ = false;
    bool closed_ = false;
    bool prompt_open_ = false;
    bool denied_told_ = false;
};

// True when the desktop's text is scaled above 96 dpi ("large fonts").
bool gbl_GetFontRes();

} // namespace dpm::shell
