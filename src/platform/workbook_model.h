#pragma once
// Table model over one sheet of a Workbook: renders cell texts on demand, so
// the view costs the same at 65,536 rows as at 10. With a header row, the
// sheet's row 1 becomes the column headers (it stays in view while the rows
// scroll, as a frozen top row) and model row 0 is sheet row 2.

#include "platform/workbook.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace dpm::platform {

class WorkbookModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit WorkbookModel(Workbook* book, QObject* parent = nullptr);
    void set_sheet(int sheet);
    int sheet() const { return sheet_; }
    void set_header_row(bool on);
    // Sheet row of a model row and back.
    int first_row() const { return header_row_ ? 2 : 1; }
    int model_row(int sheet_row) const { return sheet_row - first_row(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    void on_cells_changed(int sheet, int top, int left, int bottom, int right);
    void on_layout_changed(int sheet);

    int shown_rows() const;

    QPointer<Workbook> book_;
    bool header_row_ = false;
    int sheet_ = 1;
    int rows_ = 0;
    int cols_ = 0;
};

// "A", "B", ..., "Z", "AA", ...
QString column_letters(int col);

} // namespace dpm::platform
