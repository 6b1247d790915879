/*
 * Keeps decoded records in a vector and presents them as a grid of four rows per record, computing
 * each cell when it is asked for. put() grows the grid and announces new rows, while clear() and
 * set_row_count() announce a reset. text() and number() both go through value(), which maps a cell
 * to a record and a quantity. fill_workbook() copies the same cells into a workbook for export.
 */
#include "records/record_table.h"

#include <QSignalBlocker>

#include "platform/number_format.h"
#include "platform/workbook.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace dpm::records {

namespace {
const QString kFormat = QStringLiteral("######0.000");
const QStringList kRowLabels{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                             QStringLiteral("Σ")};
} // namespace

RecordTable::RecordTable(int capacity, QObject* parent) : QObject(parent), capacity_(capacity) {}

QString RecordTable::find_template(const QString& program_dir) {
    const QString beside = QDir(program_dir).filePath(QStringLiteral("data.vts"));
    if (QFileInfo::exists(beside)) return beside;
    return QDir(program_dir).filePath(QStringLiteral("../share/dpm/data.vts"));
}

Result<void> RecordTable::load_template(const QString& path) {
    platform::Workbook book;
    if (const auto loaded = book.load(path); !loaded)
        return failed(path + QStringLiteral(": ") + loaded.error());
    if (book.sheet_count() < 1) return failed(path + QStringLiteral(": no sheet"));
    // Cleared only after the book has loaded and has a sheet, so a failed load keeps the earlier
    // names and widths.
    headers_.clear();
    widths_.clear();
    for (int c = 1; c <= kColumns; ++c) {
        headers_ << book.text(1, 1, c);
        widths_.push_back(book.column_width(1, c));
    }
    return {};
}

QString RecordTable::header(int col) const {
    return col >= 1 && col <= headers_.size() ? headers_[col - 1] : QString();
}

int RecordTable::column_width(int col) const {
    return col >= 1 && col <= static_cast<int>(widths_.size())
               ? widths_[static_cast<std::size_t>(col - 1)]
               : 0;
}

void RecordTable::clear() {
    records_.clear();
    records_.shrink_to_fit();
    row_count_ = 0;
    current_row_ = 0;
    // Emitted last, so that a listener reading the counts already finds them zero.
    emit reset();
}

bool RecordTable::put(int n, Record record) {
    if (n < 1 || n > capacity_) return false;
    // Replacing a record already held emits no signal, as the number of rows stays the same.
    if (n <= records()) {
        records_[static_cast<std::size_t>(n - 1)] = std::move(record);
        return true;
    }
    const int first_row = 4 * records() + 1;
    // A gap is filled with default records: putting n = 5 after 2 records creates 3 and 4 with
    // empty phases, and announces rows 9 to 20.
    records_.resize(static_cast<std::size_t>(n));
    records_.back() = std::move(record);
    // set_row_count() may already have made the grid this long; then no rows are announced.
    if (4 * n > row_count_) {
        row_count_ = 4 * n;
        emit rows_added(first_row, row_count_);
    }
    return true;
}

void RecordTable::set_row_count(int rows) {
    if (rows == row_count_) return;
    row_count_ = std::max(rows, 0);
    emit reset();
}

std::optional<float> RecordTable::value(int row, int col) const {
    if (row < 1 || col < 2 || col > kColumns) return std::nullopt;
    // Row 7 gives n = 6 / 4 + 1 = 2 and sub = 6 % 4 = 2, which is phase C of record 2.
    const int n = (row - 1) / 4 + 1;
    if (n > records()) return std::nullopt;
    const Record& r = record(n);
    const int sub = (row - 1) % 4;
    if (sub < 3) {
        const auto& values = r.phases[static_cast<std::size_t>(sub)];
        const auto i = static_cast<std::size_t>(col - 2);
        // A compact record has 26 values per phase, so its columns from 28 on are absent rather
        // than zero.
        return i < values.size() ? std::optional<float>(values[i]) : std::nullopt;
    }
    if (col == kModeColumn) return static_cast<float>(r.mode);
    if (col - 2 < kCoreQuantities) return r.total[static_cast<std::size_t>(col - 2)];
    return std::nullopt;
}

QString RecordTable::text(int row, int col) const {
    if (row < 1 || row > 4 * records()) return {};
    if (col == 1) {
        const int sub = (row - 1) % 4;
        // The failed checksum shows only in the total row's label; the phase rows keep their
        // letters.
        if (sub == 3 && !record((row - 1) / 4 + 1).checksum_ok) return QStringLiteral("?");
        return kRowLabels[sub];
    }
    // Formatted from the integer itself, since value() passes it through a float, which is exact
    // only up to 2^24.
    if (col == kModeColumn && (row - 1) % 4 == 3) // an integer, shown in the same pattern
        return platform::format_number(record((row - 1) / 4 + 1).mode, kFormat);
    const auto v = value(row, col);
    return v ? platform::format_number(*v, kFormat) : QString();
}

std::optional<double> RecordTable::number(int row, int col) const {
    const auto v = value(row, col);
    if (!v) return std::nullopt;
    // The table keeps what its text shows: three decimals.
    return std::round(static_cast<double>(*v) * 1000.0) / 1000.0;
}

void RecordTable::set_current_row(int row) {
    current_row_ = row;
    emit current_row_changed(row);
}

} // namespace dpm::records

namespace dpm::records {

void fill_workbook(const RecordTable& table, platform::Workbook& book,
                   const std::atomic<bool>* cancelled) {
    const QSignalBlocker quiet(book); // millions of cells, nobody watching them change
    book.clear();
    const int sheet = book.add_sheet(QString::fromUtf8(QT_TRANSLATE_NOOP("grid", "记录")));
    for (int c = 2; c <= kColumns; ++c)
        book.set_column_pattern(sheet, c, QStringLiteral("######0.000"));
    for (int c = 1; c <= kColumns; ++c)
        if (const int w = table.column_width(c); w > 0) book.set_column_width(sheet, c, w);
    // The row count can be set apart from the records, so the smaller of the two bounds the
    // export.
    const int rows = std::min(table.row_count(), 4 * table.records());
    for (int r = 1; r <= rows; ++r) {
        // Polled once every 256 rows; a cancelled run returns with the workbook partly filled.
        if (cancelled && r % 256 == 0 && cancelled->load()) return;
        book.set_text(sheet, r, 1, table.text(r, 1));
        for (int c = 2; c <= kColumns; ++c)
            if (const auto v = table.number(r, c)) book.set_number(sheet, r, c, *v);
    }
}

} // namespace dpm::records
