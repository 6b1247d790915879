#pragma once
// The main window frm_main: the link bar on top, the value and history grids
// and the trend chart's place in the middle, the control panel "控制" on the
// right. It shows the state of its logic objects and forwards clicks.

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

namespace dpm::platform {
class WorkbookView;
}

namespace dpm::shell {

struct MainWindowOptions {
    bool advanced = false; // shows the TCP link and the records button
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
    QPushButton* command(int index) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* build_link_bar();
    QWidget* build_controls();
    void show_state();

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
    bool saved_ = false;

    std::array<QComboBox*, 3> combos_{};
    QStackedWidget* panels_ = nullptr;
    QRadioButton* serial_option_ = nullptr;
    QRadioButton* tcp_option_ = nullptr;
    QLineEdit* ip_ = nullptr;
    QLineEdit* tcp_port_ = nullptr;
    QPushButton* connect_ = nullptr;
    std::map<int, QPushButton*> commands_;
};

// True when the desktop's text is scaled above 96 dpi ("large fonts").
bool gbl_GetFontRes();

} // namespace dpm::shell
