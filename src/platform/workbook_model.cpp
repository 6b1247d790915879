/*
 * Presents one workbook sheet to Qt's views, turning 1-based sheet cells into 0-based model
 * indexes. Texts are fetched on request, but row and column counts are cached, because Qt must be
 * told of a size change before the model reports it. Workbook signals drive the updates: cell
 * changes become data or header notices, layout changes become row insertions or a reset.
 */
#include "platform/workbook_model.h"

#include "platform/language.h"

namespace dpm::platform {

// Builds the letters from last to first, using col - 1 since no letter stands for zero: 28 gives
// B, then 1 gives A, so "AB". Zero or less gives an empty text.
QString column_letters(int col) {
    QString out;
    for (; col > 0; col = (col - 1) / 26)
        out.prepend(QChar(u'A' + (col - 1) % 26));
    return out;
}

WorkbookModel::WorkbookModel(Workbook* book, QObject* parent)
    : QAbstractTableModel(parent), book_(book) {
    connect(book, &Workbook::cells_changed, this, &WorkbookModel::on_cells_changed);
    connect(book, &Workbook::layout_changed, this, &WorkbookModel::on_layout_changed);
    rows_ = book->row_count(sheet_);
    cols_ = book->column_count(sheet_);
}

void WorkbookModel::set_sheet(int sheet) {
    beginResetModel();
    sheet_ = sheet;
    rows_ = book_ ? book_->row_count(sheet) : 0;
    cols_ = book_ ? book_->column_count(sheet) : 0;
    endResetModel();
}

void WorkbookModel::set_header_row(bool on) {
    beginResetModel();
    header_row_ = on;
    endResetModel();
}

// With a header row an empty sheet would count 0 - 1 rows, hence the floor at 0.
int WorkbookModel::shown_rows() const {
    return std::max(rows_ - (first_row() - 1), 0);
}

int WorkbookModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_rows();
}
int WorkbookModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant WorkbookModel::data(const QModelIndex& index, int role) const {
    if (!book_ || !index.isValid()) return {};
    const int row = index.row() + first_row();
    const int col = index.column() + 1;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return shown_cell_text(book_->text(sheet_, row, col));
    if (role == Qt::TextAlignmentRole) {
        // Numbers to the right, as a spreadsheet shows them.
        double v = 0;
        const bool number = book_->number_at(sheet_, row, col, &v);
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

QVariant WorkbookModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (o == Qt::Vertical) return section + first_row();
    if (header_row_ && book_) {
        const QString name = book_->text(sheet_, 1, section + 1);
        if (!name.isEmpty()) return shown_cell_text(name);
    }
    return column_letters(section + 1);
}

void WorkbookModel::on_cells_changed(int sheet, int top, int left, int bottom, int right) {
    if (sheet != sheet_ || rows_ == 0 || cols_ == 0) return;
    // A change of sheet rows 1 to 3 updates the headers, then goes on as rows 2 to 3, which are
    // model rows 0 to 1.
    if (header_row_ && top <= 1) {
        emit headerDataChanged(Qt::Horizontal, std::clamp(left, 1, cols_) - 1,
                               std::clamp(right, 1, cols_) - 1);
        if (bottom < 2) return;
        top = 2;
    }
    if (shown_rows() == 0) return;
    // A change may reach past the cached size, where index() would be invalid.
    const int r1 = std::clamp(model_row(top), 0, shown_rows() - 1);
    const int r2 = std::clamp(model_row(bottom), 0, shown_rows() - 1);
    const int c1 = std::clamp(left, 1, cols_) - 1;
    const int c2 = std::clamp(right, 1, cols_) - 1;
    emit dataChanged(index(r1, c1), index(r2, c2), {Qt::DisplayRole});
}

void WorkbookModel::on_layout_changed(int sheet) {
    if (sheet != sheet_ || !book_) return;
    const int rows = book_->row_count(sheet);
    const int cols = book_->column_count(sheet);
    // Growth in rows alone is an insertion, which keeps selection and scroll position. With a
    // header row, going from 1 to 3 rows inserts model rows 0 to 1.
    if (rows > rows_ && cols == cols_) {
        const int before = shown_rows();
        const int after = std::max(rows - (first_row() - 1), 0);
        if (after > before) beginInsertRows({}, before, after - 1);
        rows_ = rows;
        if (after > before) endInsertRows();
        return;
    }
    if (rows != rows_ || cols != cols_) {
        beginResetModel();
        rows_ = rows;
        cols_ = cols;
        endResetModel();
    }
}

} // namespace dpm::platform
