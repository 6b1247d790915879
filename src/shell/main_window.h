#pragma once
// The main window frm_main: the link bar on top, the value and history grids
// and the trend chart's place in the middle, the control panel "控制" on the
// right. It shows the state of its logic objects and forwards clicks.

#include "link/engine.h"
#include "measure/curve_selection.h"
#include "measure/history_export.h"
#include "measure/regular_poll.h"
#include "measure/trend_data.h"
#include "platform/clock.h"
#include "platform/workbook.h"
#include "shell/link_bar.h"
#include "shell/settings_file.h"

#include <QMainWindow>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QCheckBox;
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

struct MainWindowOptions {
    bool advanced = false; // shows the TCP link and the records button
    platform::Clock clock = platform::system_clock();
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(link::LinkState& state, const link::PortDirectory& ports, link::TcpLink& tcp,
               platform::Prompt& prompt, SettingsFile& settings, MainWindowOptions options,
               QWidget* parent = nullptr);

    // The load steps: font check, port list, settings, caption.
    void load();
    LinkBar& link_bar() { return bar_; }
    SharedTexts& texts() { return texts_; }
    platform::Workbook& value_grid() { return value_book_; }
    platform::Workbook& history_grid() { return history_book_; }
    measure::RegularPoll& poll() { return *poll_; }
    measure::TrendData& trend() { return trend_; }
    measure::TrendChart& chart() { return *chart_; }
    measure::HistoryExport& history_export() { return *export_; }
    ui::ProgressDialog& frm_press() { return *press_; }
    link::Engine& engine() { return engine_; }
    QPushButton* command(int index) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* build_link_bar();
    QWidget* build_controls();
    QWidget* build_chart(QWidget* parent);
    void show_state();
    void export_clicked();

    link::LinkState& state_;
    const link::PortDirectory& ports_;
    link::TcpLink& tcp_;
    platform::Prompt& prompt_;
    SettingsFile& settings_;
    MainWindowOptions options_;
    LinkBar bar_;
    SharedTexts texts_;
    platform::Workbook value_book_;
    platform::Workbook history_book_;
    link::Engine engine_;
    measure::TrendData trend_;
    ui::ProgressDialog* press_;
    measure::RegularPoll* poll_;
    measure::HistoryExport* export_;
    measure::CurveSelection curves_;
    measure::TrendChart* chart_ = nullptr;
    QProgressDialog* export_progress_ = nullptr;
    bool saved_ = false;

    std::array<QComboBox*, 3> combos_{};
    QStackedWidget* panels_ = nullptr;
    QRadioButton* serial_option_ = nullptr;
    QRadioButton* tcp_option_ = nullptr;
    QLineEdit* ip_ = nullptr;
    QLineEdit* tcp_port_ = nullptr;
    QPushButton* connect_ = nullptr;
    std::map<int, QPushButton*> commands_;
    QCheckBox* patrol_ = nullptr;
    QLineEdit* delay_ = nullptr;
    std::array<QCheckBox*, measure::kSeries> curve_boxes_{};
};

// True when the desktop's text is scaled above 96 dpi ("large fonts").
bool gbl_GetFontRes();

} // namespace dpm::shell
