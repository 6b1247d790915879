#pragma once
// The main window frm_main: the link bar on top, the value and history grids
// and the trend chart's place in the middle, the control panel "控制" on the
// right. It shows the state of its logic objects and forwards clicks.

#include "link/engine.h"
#include "measure/history_export.h"
#include "measure/history_journal.h"
#include "measure/regular_poll.h"
#include "measure/trend_data.h"
#include "platform/curve_selection.h"
#include "platform/workbook.h"
#include "shell/app_context.h"
#include "shell/link_bar.h"
#include "shell/traffic_window.h"

#include <QMainWindow>
#include <QPointer>

class QCheckBox;
class QLabel;
class QDialog;
class QLineEdit;
class QPushButton;
class QProgressDialog;

namespace dpm::platform {
class WorkbookView;
}
namespace dpm::measure {
class TrendChart;
}
namespace dpm::ui {
class ProgressDialog;
}

namespace dpm::shell {

class LinkBarWidget;

struct MainWindowOptions {
    bool advanced = false; // shows the TCP link and the records button
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppContext& app, MainWindowOptions options, QWidget* parent = nullptr);

    // The load steps: font check, port list, settings, caption.
    void load();
    LinkBar& link_bar() { return bar_; }
    SharedTexts& texts() { return app_.texts; }
    platform::Workbook& value_grid() { return value_book_; }
    platform::Workbook& history_grid() { return history_book_; }
    measure::RegularPoll& poll() { return *poll_; }
    measure::TrendData& trend() { return trend_; }
    measure::TrendChart& chart() { return *chart_; }
    measure::HistoryExport& history_export() { return *export_; }
    measure::HistoryJournal& journal() { return *journal_; }
    ui::ProgressDialog& frm_press() { return *press_; }
    link::Engine& engine() { return engine_; }
    // Command1(index); kSettingsButton is "仪表设置".
    QPushButton* command(int index) const;
    static constexpr int kSettingsButton = 100;
    platform::WorkbookView* history_view() const { return history_view_; }

    // Opens another window modally, as every window button does: this
    // window's port is closed and its buttons are off while `dialog` runs;
    // the dialog is deleted afterwards, whoever else closed it. Refused
    // (false, dialog deleted) while a poll or an export runs.
    bool open_modal(QDialog* dialog);
    bool modal_open() const { return modal_open_; }
    ~MainWindow() override;
    // "通讯监视": opened (or raised) by its button or F12 in any window.
    void show_traffic_monitor();
    TrafficWindow* traffic_window() const { return monitor_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build_controls();
    QWidget* build_chart(QWidget* parent);
    void show_state();
    void export_clicked();
    // A serial port refused for want of rights: says how to get them, once.
    void tell_if_denied();

    AppContext& app_;
    MainWindowOptions options_;
    // Declared before everything that uses it, so it is destroyed last.
    link::Engine engine_;
    LinkBar bar_;
    platform::Workbook value_book_;
    platform::Workbook history_book_;
    measure::TrendData trend_;
    ui::ProgressDialog* press_;
    measure::RegularPoll* poll_;
    measure::HistoryExport* export_;
    measure::HistoryJournal* journal_;
    QCheckBox* journal_box_ = nullptr;
    platform::CurveSelection curves_;
    measure::TrendChart* chart_ = nullptr;
    QProgressDialog* export_progress_ = nullptr;
    bool saved_ = false;
    bool modal_open_ = false;
    bool denied_told_ = false;
    QString design_error_;

    LinkBarWidget* bar_widget_ = nullptr;
    QLabel* link_status_ = nullptr;
    QPointer<TrafficWindow> monitor_;
    platform::WorkbookView* history_view_ = nullptr;
    std::map<int, QPushButton*> commands_;
    QCheckBox* patrol_ = nullptr;
    QLineEdit* delay_ = nullptr;
    std::array<QCheckBox*, measure::kSeries> curve_boxes_{};
};

// True when the desktop's text is scaled above 96 dpi ("large fonts").
bool gbl_GetFontRes();

} // namespace dpm::shell
