/*
 * Adapts a RecordTable to Qt's views, shifting Qt's indexes from 0 to the table's rows and columns
 * from 1. It holds no cells, only a row count that follows the table's signals. The table is held
 * by reference and must outlive any use of the model.
 */
#include "records/record_table_model.h"

#include "platform/language.h"

namespace dpm::records {

RecordTableModel::RecordTableModel(RecordTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), rows_(table.row_count()) {
    connect(&table_, &RecordTable::reset, this, [this] {
        beginResetModel();
        rows_ = table_.row_count();
        endResetModel();
    });
    // The table has already grown when this arrives, so rows_ still holds the old count that
    // beginInsertRows needs. From 8 rows to last = 12, it inserts indexes 8 to 11.
    connect(&table_, &RecordTable::rows_added, this, [this](int, int last) {
        if (last <= rows_) return;
        beginInsertRows({}, rows_, last - 1);
        rows_ = last;
        endInsertRows();
    });
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : rows_;
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole)
        return platform::shown_cell_text(table_.text(index.row() + 1, index.column() + 1));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (index.column() == 0 ? Qt::AlignHCenter : Qt::AlignRight));
    return {};
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Vertical) return section + 1;
    const QString name = table_.header(section + 1);
    // A column without a template name shows its number instead.
    return name.isEmpty() ? QVariant(section + 1) : QVariant(platform::shown_cell_text(name));
}

} // namespace dpm::records
