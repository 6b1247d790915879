#include "platform/workbook_model.h"

namespace dpm::platform {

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

int WorkbookModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}
int WorkbookModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant WorkbookModel::data(const QModelIndex& index, int role) const {
    if (!book_ || !index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return book_->text(sheet_, index.row() + 1, index.column() + 1);
    return {};
}

QVariant WorkbookModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    return o == Qt::Horizontal ? QVariant(column_letters(section + 1)) : QVariant(section + 1);
}

void WorkbookModel::on_cells_changed(int sheet, int top, int left, int bottom, int right) {
    if (sheet != sheet_ || rows_ == 0 || cols_ == 0) return;
    const int r1 = std::clamp(top, 1, rows_) - 1;
    const int r2 = std::clamp(bottom, 1, rows_) - 1;
    const int c1 = std::clamp(left, 1, cols_) - 1;
    const int c2 = std::clamp(right, 1, cols_) - 1;
    emit dataChanged(index(r1, c1), index(r2, c2), {Qt::DisplayRole});
}

void WorkbookModel::on_layout_changed(int sheet) {
    if (sheet != sheet_ || !book_) return;
    const int rows = book_->row_count(sheet);
    const int cols = book_->column_count(sheet);
    if (rows > rows_ && cols == cols_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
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
