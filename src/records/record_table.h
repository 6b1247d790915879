#pragma once
// The record table F1Book1 of the records window: every downloaded record as
// four rows (phases A, B, C and the total "Σ", "?" when its checksum failed),
// 137 columns, values shown "######0.000". Records are kept as the floats
// that arrived (about 1.8 KB for a full record) and their texts are made on
// demand, so 20,000 full records (80,000 rows) stay small. The template
// "data.vts" gives the columns their names and widths.

#include "records/record_layout.h"

#include <QObject>
#include <QStringList>

#include <atomic>

namespace dpm::records {

class RecordTable : public QObject {
    Q_OBJECT
public:
    // More records than this are not kept: a download stops and says how many it kept.
    static constexpr int kMaxRecords = 50000;

    explicit RecordTable(int capacity = kMaxRecords, QObject* parent = nullptr);
    int capacity() const { return capacity_; }

    // "data.vts": row 1 of its first sheet names the columns; its widths are kept.
    Result<void> load_template(const QString& path);
    // The template beside the program, or in the data folder of an installed one.
    static QString find_template(const QString& program_dir);
    QString header(int col) const;
    int column_width(int col) const;

    void clear();
    // Record n (from 1) into rows 4n-3 .. 4n; false when the table is full.
    bool put(int n, Record record);
    int records() const { return static_cast<int>(records_.size()); }
    const Record& record(int n) const { return records_[static_cast<std::size_t>(n - 1)]; }
    // The table's rows: 4 x records once a download has ended.
    int row_count() const { return row_count_; }
    void set_row_count(int rows);

    // Cell texts and numbers, rows and columns from 1; empty/absent outside the data.
    QString text(int row, int col) const;
    std::optional<double> number(int row, int col) const;

    // The current cell (the newest record's total row during a download).
    void set_current_row(int row);
    int current_row() const { return current_row_; }

signals:
    void reset();
    void rows_added(int first_row, int last_row);
    void current_row_changed(int row);

private:
    std::optional<float> value(int row, int col) const;

    std::vector<Record> records_;
    QStringList headers_;
    std::vector<int> widths_;
    int capacity_;
    int row_count_ = 0;
    int current_row_ = 0;
};

} // namespace dpm::records

namespace dpm::platform {
class Workbook;
}

namespace dpm::records {

// The table as a workbook for the .xlsx export: the template's names in no
// row (the records start at row 1), column 1 as text, the rest as numbers in
// "######0.000", widths from the template.
void fill_workbook(const RecordTable& table, platform::Workbook& book,
                   const std::atomic<bool>* cancelled = nullptr);

} // namespace dpm::records
