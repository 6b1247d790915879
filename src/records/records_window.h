#pragma once
// The records window frm_data ("数据记录"): the record chart with its nine
// curve boxes across the top, the record table and the cell view below, the
// download and export buttons and the progress bar. It shows the logic's
// state (the download, the table) and forwards clicks.

#include "platform/curve_selection.h"
#include "platform/workbook.h"
#include "records/record_download.h"
#include "records/record_table.h"
#include "ui/tool_window.h"

#include <QPointer>

#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace dpm::records {

class RecordChart;
class RecordTableModel;

class RecordsWindow : public ui::ToolWindow {
    Q_OBJECT
public:
    explicit RecordsWindow(app::AppContext& app, QWidget* parent = nullptr);
    ~RecordsWindow() override;

    // Command1(0): starts a download, or stops the running one.
    void start_or_stop();
    RecordTable& table() { return *table_; }
    RecordChart& chart() const { return *chart_; }
    platform::Workbook& cell_view() { return cells_; }
    QTableView* table_view() const { return view_; }
    QPushButton* command(int index) const; // Command1(0, 2, 3); 4 is Command2 "退出"
    QCheckBox* curve_box(int k) const { return boxes_[static_cast<std::size_t>(k)]; }
    QLabel* record_label() const { return label_; }
    // The cell event: the cell view shows table row `row`.
    void show_row(int row);

private:
    // "返回主界面": closes; during a download only after the operator agrees,
    // during an export once the file is written.
    QCoro::Task<> leave();
    void re_chart();
    void show_state() override;
    void export_clicked();

    std::shared_ptr<RecordTable> table_;
    platform::Workbook cells_;
    QPointer<RecordDownload> download_;
    QPointer<platform::WorkbookExport> export_;
    bool leaving_ = false; // "返回主界面" waits for the export
    platform::CurveSelection curves_;
    RecordChart* chart_ = nullptr;
    RecordTableModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    std::array<QCheckBox*, 9> boxes_{};
    std::map<int, QPushButton*> commands_;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

} // namespace dpm::records
