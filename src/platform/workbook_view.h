#pragma once
// Our spreadsheet grid control: a workbook shown as a table with sheet tabs
// below it. The workbook holds the data; the view shows and forwards.

#include "platform/workbook.h"

#include <QWidget>

class QTabBar;
class QTableView;

namespace dpm::platform {

class WorkbookModel;

class WorkbookView : public QWidget {
    Q_OBJECT
public:
    explicit WorkbookView(Workbook* book, QWidget* parent = nullptr);
    Workbook* book() const { return book_; }
    QTableView* table() const { return table_; }
    QTabBar* tabs() const { return tabs_; }
    // Rebuilds tabs and widths after the workbook was loaded anew.
    void reload();
    // Row 1 as the column headers, kept in view (the history grid).
    void set_header_row(bool on);
    // A new active cell scrolls into view only when the one before it was
    // in view: an operator who scrolled away to read other rows stays there,
    // and scrolling back to the newest rows resumes following.
    bool active_in_view() const;

private:
    void show_sheet(int sheet);
    void follow(int sheet, int row, int col);
    void apply_widths();

    Workbook* book_;
    WorkbookModel* model_;
    QTableView* table_;
    QTabBar* tabs_;
};

} // namespace dpm::platform
