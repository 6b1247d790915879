#pragma once
// The measurement part of the main window: the value and history grids with
// "清除数据", the trend chart with its curve boxes, and the control panel
// "控制" (poll once or periodically, export, the other windows, the journal,
// the link's figures and the monitor, exit). It starts the poll and the
// export as jobs and shows their state; the buttons that open other windows
// and end the program only ask the main window to.

#include "app/app_context.h"
#include "measure/measure_data.h"
#include "platform/curve_selection.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;

namespace dpm::platform {
class WorkbookExport;
}
namespace dpm::ui {
class ProgressDialog;
}

namespace dpm::measure {

class HistoryJournal;
class RegularPoll;
class TrendChart;

class MeasureWindow : public QWidget {
    Q_OBJECT
public:
    enum class Tool { Harmonics, Records };

    // `advanced` shows the records button.
    MeasureWindow(app::AppContext& app, bool advanced, QWidget* parent = nullptr);
    ~MeasureWindow() override;

    // At start: the preferences are read; a damaged grid design is told.
    void load();
    // What the rest of the main window decides: the link may be used (serial,
    // or TCP connected); another window is open.
    void set_link_ready(bool ready);
    void set_window_open(bool open);
    // Neither a poll nor an export runs: other windows may open, the program may end.
    bool idle() const;
    // At exit: polling stops and an export is abandoned.
    void stop();
    // frm_press, the poll's wait dialog.
    ui::ProgressDialog& frm_press() { return *press_; }
    const MeasureData& data() const { return *data_; }
    // The history row of the last poll that succeeded; 0: none.
    int last_good_row() const { return last_good_row_; }

signals:
    void state_changed();
    void tool_requested(dpm::measure::MeasureWindow::Tool tool);
    void monitor_requested();
    void diagnostics_requested();
    // A poll ended (ok: it wrote history row `row` of data().history).
    void polled(bool ok, int row);
    void exit_requested();

private:
    QWidget* build_controls(bool advanced);
    QWidget* build_chart(QWidget* parent);
    QPushButton* add_command(int index, const QString& caption, QWidget* panel);
    void read_clicked();
    void export_clicked();
    void show_state();

    app::AppContext& app_;
    std::shared_ptr<MeasureData> data_;
    QString design_error_;
    ui::ProgressDialog* press_;
    HistoryJournal* journal_;
    platform::CurveSelection curves_;
    TrendChart* chart_ = nullptr;
    QPointer<RegularPoll> poll_;
    QPointer<platform::WorkbookExport> export_;
    QPointer<QProgressDialog> export_progress_;
    bool link_ready_ = true;
    bool window_open_ = false;
    int last_good_row_ = 0;

    std::map<int, QPushButton*> commands_;
    QCheckBox* patrol_ = nullptr;
    QLineEdit* delay_ = nullptr;
    QCheckBox* journal_box_ = nullptr;
    QLabel* link_status_ = nullptr;
    std::array<QCheckBox*, kSeries> curve_boxes_{};
};

} // namespace dpm::measure
