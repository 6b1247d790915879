#pragma once
// "通讯监视": a window beside the others showing every frame of every engine
// as the traffic monitor's lines, the link statistics, and pause, clear,
// errors-only, copy and save buttons. It shows the monitor and forwards clicks.

#include "shell/traffic_monitor.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace dpm::app {
struct AppContext;
}

namespace dpm::shell {

class TrafficWindow : public QDialog {
    Q_OBJECT
public:
    explicit TrafficWindow(app::AppContext& app, QWidget* parent = nullptr);
    TrafficMonitor& monitor() { return monitor_; }
    QPlainTextEdit* text() const { return text_; }

private:
    void show_all();
    void show_statistics();

    app::AppContext& app_;
    TrafficMonitor monitor_;
    QLabel* statistics_;
    QPlainTextEdit* text_;
    QPushButton* pause_;
    QCheckBox* errors_only_;
};

} // namespace dpm::shell
