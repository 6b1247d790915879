#pragma once
// The record table shown through Qt's model/view: texts made on demand from
// the compact records, column names from the template, numbers right-aligned.

#include "records/record_table.h"

#include <QAbstractTableModel>

namespace dpm::records {

class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordTableModel(RecordTable& table, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    RecordTable& table_;
    int rows_ = 0;
};

} // namespace dpm::records
