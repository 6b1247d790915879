#pragma once
// Our spreadsheet grid's data: a workbook of named sheets whose cells hold
// texts. Columns that hold numbers in one pattern ("######0.00") or time stamps
// keep each cell as 4 bytes and render its text on demand, so four sheets of
// 65,536 x 27 history cells stay small; any other text is kept as given.
// Rows and columns count from 1, sheets too. Our own file format is JSON.

#include "platform/result.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <vector>

namespace dpm::platform {

// A block of cells shown as one (merged); its text is the top-left cell's.
struct CellRange {
    int top = 1, left = 1, bottom = 1, right = 1;
    bool operator==(const CellRange&) const = default;
};

class Workbook : public QObject {
    Q_OBJECT
public:
    // What our files may hold: the history's rows, the record table's columns
    // with room to spare. A file beyond them is refused, not half loaded.
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    explicit Workbook(QObject* parent = nullptr);
    ~Workbook() override;

    int sheet_count() const { return static_cast<int>(sheets_.size()); }
    QString sheet_name(int sheet) const;
    int add_sheet(const QString& name);
    void clear(); // no sheets

    int active_sheet() const { return active_; }
    void set_active_sheet(int sheet);

    QString text(int sheet, int row, int col) const;
    QString text(int row, int col) const { return text(active_, row, col); }
    void set_text(int sheet, int row, int col, const QString& text);
    void set_text(int row, int col, const QString& t) { set_text(active_, row, col, t); }
    // Stores a number in the column's pattern (compact when the column has one).
    void set_number(int sheet, int row, int col, double value);
    void set_stamp(int sheet, int row, int col, const QDateTime& t);

    // Numbers written to this column are kept compactly and shown in `pattern`.
    void set_column_pattern(int sheet, int col, const QString& pattern);
    // Time stamps written to this column are kept as seconds and shown in `pattern`.
    void set_column_stamp(int sheet, int col, const QString& pattern);
    QString column_pattern(int sheet, int col) const;
    // A cell kept as a number in its column's pattern: true and the value.
    bool number_at(int sheet, int row, int col, double* value) const;

    void clear_range(int sheet, int top, int left, int bottom, int right);

    // Merged cells (design-time layout). Ranges of one cell or overlapping
    // an earlier range are ignored.
    void merge(int sheet, const CellRange& range);
    std::vector<CellRange> merges(int sheet) const;

    // Rows the grid shows; grows with written cells.
    int row_count(int sheet) const;
    void set_row_count(int sheet, int rows);
    int column_count(int sheet) const;
    void set_column_count(int sheet, int cols);
    int column_width(int sheet, int col) const; // pixels, 0 = default
    void set_column_width(int sheet, int col, int pixels);

    // The cell the operator looks at (the view scrolls to it).
    void set_active_cell(int sheet, int row, int col);
    std::pair<int, int> active_cell(int sheet) const;

    // Our own format (JSON): sheets, cell texts, column patterns and widths.
    Result<void> load(const QString& path);
    Result<void> load_json(const QByteArray& json);
    // Written atomically: a crash or a full disk leaves the old file intact.
    Result<void> save(const QString& path) const;
    QByteArray to_json() const;

    // A whole sheet walked fast (the export): each column's kind, the cells
    // holding free texts (which win over a column's number) in row order, and
    // a number column's values by row.
    enum class ColumnKind { Text, Number, Stamp };
    ColumnKind column_kind(int sheet, int col) const;
    std::vector<std::pair<int, int>> text_cells(int sheet) const;
    class NumberView {
    public:
        std::optional<float> at(int row) const {
            const auto i = static_cast<std::size_t>(row - 1);
            if (!bits_ || row < 1 || i >= bits_->size() || (*bits_)[i] == kEmpty)
                return std::nullopt;
            return std::bit_cast<float>((*bits_)[i]);
        }

    private:
        friend class Workbook;
        const std::vector<quint32>* bits_ = nullptr;
    };
    NumberView numbers(int sheet, int col) const; // empty unless a Number column

    // Calls f(row, col, text) for every non-empty cell of a sheet, row by row.
    template <class F> void for_each_cell(int sheet, F&& f) const;
    int last_row(int sheet) const;

signals:
    void cells_changed(int sheet, int top, int left, int bottom, int right);
    void layout_changed(int sheet); // rows, columns or widths
    void active_sheet_changed(int sheet);
    void active_cell_changed(int sheet, int row, int col);

private:
    enum class Codec { Text, Number, Stamp };
    struct Column {
        Codec codec = Codec::Text;
        QString pattern;
        std::vector<quint32> bits; // by row - 1; kEmpty = no value
        int width = 0;
    };
    struct Sheet {
        QString name;
        std::map<int, Column> columns;
        QHash<quint64, QString> texts; // free texts, by (row << 32 | col)
        std::vector<CellRange> merges;
        int rows = 0;
        int cols = 0;
        int active_row = 1;
        int active_col = 1;
    };
    static constexpr quint32 kEmpty = 0x7FC0DEADu; // a NaN that no write produces
    static quint64 key(int row, int col) {
        return (static_cast<quint64>(row) << 32) | static_cast<quint32>(col);
    }
    Sheet* sheet_at(int sheet);
    const Sheet* sheet_at(int sheet) const;
    QString render(const Column& c, quint32 bits) const;
    void grow(Sheet& s, int row, int col);
    void put_bits(Sheet& s, Column& c, int row, int col, quint32 bits);

    std::vector<Sheet> sheets_;
    int active_ = 1;
};

template <class F> void Workbook::for_each_cell(int sheet, F&& f) const {
    const Sheet* s = sheet_at(sheet);
    if (!s) return;
    // What the sheet holds, not its bounding box: a far cell costs one entry.
    std::vector<quint64> keys;
    keys.reserve(static_cast<std::size_t>(s->texts.size()));
    for (auto it = s->texts.cbegin(); it != s->texts.cend(); ++it)
        keys.push_back(it.key());
    for (const auto& [col, c] : s->columns)
        for (std::size_t i = 0; i < c.bits.size(); ++i)
            if (c.bits[i] != kEmpty) keys.push_back(key(static_cast<int>(i) + 1, col));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (quint64 k : keys) {
        const int r = static_cast<int>(k >> 32);
        const int c = static_cast<int>(k & 0xFFFFFFFFu);
        const QString t = text(sheet, r, c);
        if (!t.isEmpty()) f(r, c, t);
    }
}

} // namespace dpm::platform
