#pragma once
// "通讯监视": a window beside the others showing every frame of every engine
// as the traffic monitor's lines, the link statistics, and pause, clear,
// errors-only, copy and save buttons. It shows the monitor and forwards clicks.

#include "shell/traffic_monitor.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListView;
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
    QListView* list() const { return list_; }

private:
    void show_statistics();
    // Every line as wide as the longest frame of rows [first, last] can make it, so none is cut.
    void widen_lines(int first, int last);

    app::AppContext& app_;
    TrafficMonitor monitor_;
    QLabel* statistics_;
    QListView* list_;
    std::size_t widest_frame_ = 0; // bytes
    bool at_newest_ = true;
    QPushButton* pause_;
    QCheckBox* errors_only_;
};

} // namespace dpm::shell
