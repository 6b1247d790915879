/*
 * Keeps the cells of numbered sheets in memory, gives them out as text and stores the whole as
 * JSON. A cell is kept either as 32 bits in its column, when that has a number or time pattern, or
 * as a string in the sheet's texts, which text() consults first. The setters choose the place,
 * enlarge the sheet through grow() and emit the signals. Column patterns belong before the cells,
 * as they decide how a cell is kept. load_json() refills the sheets through the same setters, and
 * save() and load() add the file handling.
 */
#include "platform/workbook.h"

#include "platform/folders.h"

#include "platform/number_format.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <bit>

namespace dpm::platform {

Workbook::Workbook(QObject* parent) : QObject(parent) {}
Workbook::~Workbook() = default;

// Sheets are counted from 1; a number outside 1 to sheet_count() gives null. The pointer goes into
// sheets_, so it must not be kept across add_sheet() or clear().
Workbook::Sheet* Workbook::sheet_at(int sheet) {
    return sheet >= 1 && sheet <= sheet_count() ? &sheets_[static_cast<std::size_t>(sheet - 1)]
                                                : nullptr;
}
const Workbook::Sheet* Workbook::sheet_at(int sheet) const {
    return sheet >= 1 && sheet <= sheet_count() ? &sheets_[static_cast<std::size_t>(sheet - 1)]
                                                : nullptr;
}

QString Workbook::sheet_name(int sheet) const {
    const Sheet* s = sheet_at(sheet);
    return s ? s->name : QString();
}

// The new sheet has no rows or columns yet, and its active cell is 1, 1. No signal tells of it.
int Workbook::add_sheet(const QString& name) {
    sheets_.push_back(Sheet{name, {}, {}, {}, 0, 0, 1, 1});
    return sheet_count();
}

void Workbook::clear() {
    sheets_.clear();
    // Set to 1 although no sheet is left, so the first sheet added next is the active one.
    active_ = 1;
}

void Workbook::set_active_sheet(int sheet) {
    if (!sheet_at(sheet) || sheet == active_) return;
    active_ = sheet;
    emit active_sheet_changed(sheet);
}

// The same 32 bits mean a float or seconds since the epoch, depending on the column's codec, so
// they must be read under the codec they were written with. kEmpty is tested first, as it stands
// for no value in both.
QString Workbook::render(const Column& c, quint32 bits) const {
    if (bits == kEmpty) return {};
    if (c.codec == Codec::Stamp)
        return format_stamp(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(bits)), c.pattern);
    return format_number(static_cast<double>(std::bit_cast<float>(bits)), c.pattern);
}

QString Workbook::text(int sheet, int row, int col) const {
    const Sheet* s = sheet_at(sheet);
    if (!s || row < 1 || col < 1) return {};
    if (auto it = s->texts.constFind(key(row, col)); it != s->texts.cend()) return *it;
    auto c = s->columns.find(col);
    if (c == s->columns.end() || c->second.codec == Codec::Text) return {};
    const auto& bits = c->second.bits;
    // Row 1 is index 0. The vector reaches only as far as the last row stored in it, so rows
    // beyond its end are empty cells.
    const auto index = static_cast<std::size_t>(row - 1);
    return index < bits.size() ? render(c->second, bits[index]) : QString();
}

// Only enlarges; emptying cells does not shrink the sheet. The sheet's number is worked out from
// its place in sheets_, so s must be an element of that container, not a copy.
void Workbook::grow(Sheet& s, int row, int col) {
    bool layout = false;
    if (row > s.rows) s.rows = row, layout = true;
    if (col > s.cols) s.cols = col, layout = true;
    if (layout) emit layout_changed(static_cast<int>(&s - sheets_.data()) + 1);
}

void Workbook::put_bits(Sheet& s, Column& c, int row, int col, quint32 bits) {
    const auto index = static_cast<std::size_t>(row - 1);
    if (index >= c.bits.size()) {
        if (bits == kEmpty) return;
        // Skipped rows are filled with kEmpty: a first value in row 5 makes five entries, four of
        // them empty.
        c.bits.resize(index + 1, kEmpty);
    }
    c.bits[index] = bits;
    // text() looks in the texts first, so an old string left here would hide the new bits.
    s.texts.remove(key(row, col));
}

void Workbook::set_text(int sheet, int row, int col, const QString& text) {
    Sheet* s = sheet_at(sheet);
    if (!s || row < 1 || col < 1) return;
    auto c = s->columns.find(col);
    if (c != s->columns.end() && c->second.codec == Codec::Number) {
        // Kept compactly only when the number renders back to exactly this text.
        bool found = false;
        const double v = leading_number(text, &found);
        const quint32 bits = std::bit_cast<quint32>(static_cast<float>(v));
        // Example with "0.00": "12.50" renders back the same and is kept as a float, while "12.5"
        // would come back as "12.50" and stays a string. With "0", "16777217" also stays a string,
        // since the nearest float is 16777216.
        if (text.isEmpty() || (found && render(c->second, bits) == text)) {
            put_bits(*s, c->second, row, col, text.isEmpty() ? kEmpty : bits);
            if (!text.isEmpty()) grow(*s, row, col);
            emit cells_changed(sheet, row, col, row, col);
            return;
        }
        // The old number has to go, since numbers() and last_row() read the bits without asking
        // whether a text covers them. This comes before the insert below because put_bits() can
        // also remove the cell's text.
        put_bits(*s, c->second, row, col, kEmpty);
    } else if (c != s->columns.end() && c->second.codec == Codec::Stamp) {
        // Text is not parsed into a time: it is kept as a string, and the former stamp is emptied.
        put_bits(*s, c->second, row, col, kEmpty);
    }
    if (text.isEmpty())
        s->texts.remove(key(row, col));
    else {
        s->texts.insert(key(row, col), text);
        grow(*s, row, col);
    }
    emit cells_changed(sheet, row, col, row, col);
}

void Workbook::set_number(int sheet, int row, int col, double value) {
    Sheet* s = sheet_at(sheet);
    if (!s || row < 1 || col < 1) return;
    auto c = s->columns.find(col);
    if (c == s->columns.end() || c->second.codec != Codec::Number) {
        set_text(sheet, row, col, QString::number(value));
        return;
    }
    // Narrowed to a float but not rounded to the pattern, so the bits may hold more decimals than
    // text() shows.
    put_bits(*s, c->second, row, col, std::bit_cast<quint32>(static_cast<float>(value)));
    grow(*s, row, col);
    emit cells_changed(sheet, row, col, row, col);
}

void Workbook::set_stamp(int sheet, int row, int col, const QDateTime& t) {
    Sheet* s = sheet_at(sheet);
    if (!s || row < 1 || col < 1) return;
    auto c = s->columns.find(col);
    if (c == s->columns.end() || c->second.codec != Codec::Stamp) {
        set_text(sheet, row, col, t.toString(Qt::ISODate));
        return;
    }
    // Whole seconds in 32 bits, unsigned as render() reads them; milliseconds are dropped.
    put_bits(*s, c->second, row, col, static_cast<quint32>(t.toSecsSinceEpoch()));
    grow(*s, row, col);
    emit cells_changed(sheet, row, col, row, col);
}

// Changes how the column's bits are read: values already stored are not converted, and no signal
// is emitted. So the pattern belongs before the first value. An unknown column is created; a known
// one keeps its width.
void Workbook::set_column_pattern(int sheet, int col, const QString& pattern) {
    if (Sheet* s = sheet_at(sheet)) {
        auto& c = s->columns[col];
        c.codec = Codec::Number;
        c.pattern = pattern;
    }
}

void Workbook::set_column_stamp(int sheet, int col, const QString& pattern) {
    if (Sheet* s = sheet_at(sheet)) {
        auto& c = s->columns[col];
        c.codec = Codec::Stamp;
        c.pattern = pattern;
    }
}

QString Workbook::column_pattern(int sheet, int col) const {
    const Sheet* s = sheet_at(sheet);
    if (!s) return {};
    auto c = s->columns.find(col);
    return c == s->columns.end() ? QString() : c->second.pattern;
}

Workbook::ColumnKind Workbook::column_kind(int sheet, int col) const {
    const Sheet* s = sheet_at(sheet);
    if (!s) return ColumnKind::Text;
    auto c = s->columns.find(col);
    if (c == s->columns.end()) return ColumnKind::Text;
    return c->second.codec == Codec::Number  ? ColumnKind::Number
           : c->second.codec == Codec::Stamp ? ColumnKind::Stamp
                                             : ColumnKind::Text;
}

std::vector<std::pair<int, int>> Workbook::text_cells(int sheet) const {
    std::vector<std::pair<int, int>> cells;
    const Sheet* s = sheet_at(sheet);
    if (!s) return cells;
    cells.reserve(static_cast<std::size_t>(s->texts.size()));
    // A key holds the row in its upper 32 bits and the column in the lower: row 2, column 3 is
    // 8589934595.
    for (auto it = s->texts.cbegin(); it != s->texts.cend(); ++it)
        if (!it.value().isEmpty())
            cells.emplace_back(static_cast<int>(it.key() >> 32),
                               static_cast<int>(it.key() & 0xFFFFFFFFu));
    // Sorted by row, then by column, so the result does not depend on the order in which the
    // container gives its entries.
    std::sort(cells.begin(), cells.end());
    return cells;
}

Workbook::NumberView Workbook::numbers(int sheet, int col) const {
    NumberView v;
    const Sheet* s = sheet_at(sheet);
    if (!s) return v;
    auto c = s->columns.find(col);
    // The view borrows the column's bits instead of copying them, so it must not be used after
    // clear(). Cells kept as text have no value in it.
    if (c != s->columns.end() && c->second.codec == Codec::Number) v.bits_ = &c->second.bits;
    return v;
}

// Answers only for cells kept as a float: "12.5" held as text under "0.00" gives false. On false
// *value is left untouched, so the caller must look at the result first.
bool Workbook::number_at(int sheet, int row, int col, double* value) const {
    const Sheet* s = sheet_at(sheet);
    if (!s || row < 1 || s->texts.contains(key(row, col))) return false;
    auto c = s->columns.find(col);
    if (c == s->columns.end() || c->second.codec != Codec::Number) return false;
    const auto index = static_cast<std::size_t>(row - 1);
    if (index >= c->second.bits.size() || c->second.bits[index] == kEmpty) return false;
    *value = static_cast<double>(std::bit_cast<float>(c->second.bits[index]));
    return true;
}

void Workbook::clear_range(int sheet, int top, int left, int bottom, int right) {
    Sheet* s = sheet_at(sheet);
    if (!s || top > bottom || left > right) return;
    for (auto& [col, c] : s->columns) {
        if (col < left || col > right) continue;
        // Rows count from 1 and both ends belong to the range: rows 2 to 3 clear the indexes 1 and
        // 2. The entries are overwritten, not cut off, and the sheet keeps its size.
        const auto end = std::min<std::size_t>(c.bits.size(), static_cast<std::size_t>(bottom));
        for (auto i = static_cast<std::size_t>(std::max(top, 1) - 1); i < end; ++i)
            c.bits[i] = kEmpty;
    }
    for (auto it = s->texts.begin(); it != s->texts.end();) {
        const int r = static_cast<int>(it.key() >> 32);
        const int c = static_cast<int>(it.key() & 0xFFFFFFFF);
        if (r >= top && r <= bottom && c >= left && c <= right)
            it = s->texts.erase(it);
        else
            ++it;
    }
    emit cells_changed(sheet, top, left, bottom, right);
}

int Workbook::row_count(int sheet) const {
    const Sheet* s = sheet_at(sheet);
    return s ? s->rows : 0;
}

// Sets the size alone: cells beyond a smaller count stay stored, and text() still gives them.
void Workbook::set_row_count(int sheet, int rows) {
    if (Sheet* s = sheet_at(sheet); s && rows >= 0 && rows != s->rows) {
        s->rows = rows;
        emit layout_changed(sheet);
    }
}

int Workbook::column_count(int sheet) const {
    const Sheet* s = sheet_at(sheet);
    return s ? s->cols : 0;
}

void Workbook::set_column_count(int sheet, int cols) {
    if (Sheet* s = sheet_at(sheet); s && cols >= 0 && cols != s->cols) {
        s->cols = cols;
        emit layout_changed(sheet);
    }
}

int Workbook::column_width(int sheet, int col) const {
    const Sheet* s = sheet_at(sheet);
    if (!s) return 0;
    auto c = s->columns.find(col);
    // 0 means that no width was set; to_json() leaves it out.
    return c == s->columns.end() ? 0 : c->second.width;
}

void Workbook::set_column_width(int sheet, int col, int pixels) {
    if (Sheet* s = sheet_at(sheet)) {
        s->columns[col].width = pixels;
        emit layout_changed(sheet);
    }
}

void Workbook::set_active_cell(int sheet, int row, int col) {
    if (Sheet* s = sheet_at(sheet)) {
        s->active_row = row;
        s->active_col = col;
        emit active_cell_changed(sheet, row, col);
    }
}

std::pair<int, int> Workbook::active_cell(int sheet) const {
    const Sheet* s = sheet_at(sheet);
    return s ? std::pair{s->active_row, s->active_col} : std::pair{1, 1};
}

int Workbook::last_row(int sheet) const {
    const Sheet* s = sheet_at(sheet);
    if (!s) return 0;
    int last = 0;
    for (auto it = s->texts.cbegin(); it != s->texts.cend(); ++it)
        last = std::max(last, static_cast<int>(it.key() >> 32));
    // Each column is searched from its end and only down to the best row so far: with last at 10
    // and 50 entries whose last value is at index 41, the loop stops at i = 42 and last becomes
    // 42.
    for (const auto& [col, c] : s->columns)
        for (auto i = c.bits.size(); i > static_cast<std::size_t>(last); --i)
            if (c.bits[i - 1] != kEmpty) {
                last = static_cast<int>(i);
                break;
            }
    return last;
}

void Workbook::merge(int sheet, const CellRange& r) {
    Sheet* s = sheet_at(sheet);
    if (!s || r.top < 1 || r.left < 1 || r.bottom < r.top || r.right < r.left ||
        (r.bottom == r.top && r.right == r.left) || r.bottom > kMaxRows || r.right > kMaxColumns)
        return;
    // Two ranges overlap when they share both a row and a column: rows 1-2 and 2-3 of the same
    // columns share row 2, so the later one is refused, without a signal.
    for (const CellRange& m : s->merges)
        if (r.top <= m.bottom && m.top <= r.bottom && r.left <= m.right && m.left <= r.right)
            return;
    s->merges.push_back(r);
    emit layout_changed(sheet);
}

std::vector<CellRange> Workbook::merges(int sheet) const {
    const Sheet* s = sheet_at(sheet);
    return s ? s->merges : std::vector<CellRange>{};
}

QByteArray Workbook::to_json() const {
    QJsonArray sheets;
    for (int n = 1; n <= sheet_count(); ++n) {
        const Sheet& s = *sheet_at(n);
        QJsonObject sheet{{QStringLiteral("name"), s.name},
                          {QStringLiteral("rows"), s.rows},
                          {QStringLiteral("cols"), s.cols}};
        QJsonObject columns;
        for (const auto& [col, c] : s.columns) {
            QJsonObject o;
            if (c.width) o[QStringLiteral("width")] = c.width;
            if (c.codec == Codec::Number) o[QStringLiteral("number")] = c.pattern;
            if (c.codec == Codec::Stamp) o[QStringLiteral("stamp")] = c.pattern;
            if (!o.isEmpty()) columns[QString::number(col)] = o;
        }
        if (!columns.isEmpty()) sheet[QStringLiteral("columns")] = columns;
        QJsonArray cells;
        // A cell is written as row, column and text, numbers too; load_json() passes the text to
        // set_text(), which makes bits of it again where the column's number pattern allows.
        for_each_cell(n, [&](int r, int c, const QString& t) {
            cells.append(QJsonArray{r, c, t});
        });
        sheet[QStringLiteral("cells")] = cells;
        QJsonArray merges;
        for (const CellRange& m : s.merges)
            merges.append(QJsonArray{m.top, m.left, m.bottom, m.right});
        if (!merges.isEmpty()) sheet[QStringLiteral("merges")] = merges;
        sheets.append(sheet);
    }
    QJsonObject root{{QStringLiteral("format"), QStringLiteral("dpm-workbook")},
                     {QStringLiteral("version"), 1},
                     {QStringLiteral("active"), active_},
                     {QStringLiteral("sheets"), sheets}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Result<void> Workbook::load_json(const QByteArray& json) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    const QJsonObject root = doc.object();
    // Both checks come before clear(), so content that is no workbook leaves the present sheets as
    // they are.
    if (parse.error != QJsonParseError::NoError) return failed(parse.errorString());
    if (root.value(QStringLiteral("format")).toString() != QLatin1String("dpm-workbook"))
        return failed(QStringLiteral("not a workbook"));
    clear();
    for (const QJsonValue& sv : root.value(QStringLiteral("sheets")).toArray()) {
        const QJsonObject so = sv.toObject();
        const int n = add_sheet(so.value(QStringLiteral("name")).toString());
        const QJsonObject columns = so.value(QStringLiteral("columns")).toObject();
        // Columns come before cells: set_text() can keep a number as bits only when the column's
        // pattern is known.
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            const int col = it.key().toInt();
            if (col < 1 || col > kMaxColumns) continue; // a column key of 2147483647 is no column
            const QJsonObject o = it.value().toObject();
            if (o.contains(QStringLiteral("number")))
                set_column_pattern(n, col, o.value(QStringLiteral("number")).toString());
            if (o.contains(QStringLiteral("stamp")))
                set_column_stamp(n, col, o.value(QStringLiteral("stamp")).toString());
            if (o.contains(QStringLiteral("width")))
                sheets_.back().columns[col].width = o.value(QStringLiteral("width")).toInt();
        }
        for (const QJsonValue& cv : so.value(QStringLiteral("cells")).toArray()) {
            const QJsonArray c = cv.toArray();
            if (c.size() != 3) continue;
            const int r = c[0].toInt();
            const int col = c[1].toInt();
            // A cell beyond the limits fails the whole load and leaves the workbook empty, not
            // half filled. A row or column below 1, which is also what toInt() makes of a value
            // that is no integer, merely skips the cell.
            if (r > kMaxRows || col > kMaxColumns) {
                clear();
                return failed(QStringLiteral("a cell beyond row %1 or column %2")
                                  .arg(kMaxRows)
                                  .arg(kMaxColumns));
            }
            if (r < 1 || col < 1) continue;
            // A number stored as a JSON number is the number's text.
            set_text(n, r, col,
                     c[2].isDouble() ? QString::number(c[2].toDouble(), 'g', 15) : c[2].toString());
        }
        for (const QJsonValue& mv : so.value(QStringLiteral("merges")).toArray()) {
            const QJsonArray m = mv.toArray();
            if (m.size() == 4) merge(n, {m[0].toInt(), m[1].toInt(), m[2].toInt(), m[3].toInt()});
        }
        Sheet& s = sheets_.back();
        // The cells may have grown the sheet past the stored count, so the larger wins: cells down
        // to row 12 give 12 with "rows" 5, and 40 with "rows" 40.
        s.rows =
            std::max(s.rows, std::clamp(so.value(QStringLiteral("rows")).toInt(), 0, kMaxRows));
        s.cols =
            std::max(s.cols, std::clamp(so.value(QStringLiteral("cols")).toInt(), 0, kMaxColumns));
    }
    // Assigned directly, so active_sheet_changed is not emitted. The upper limit is at least 1,
    // also without sheets, because std::clamp needs it not to be below the lower one.
    active_ =
        std::clamp(root.value(QStringLiteral("active")).toInt(1), 1, std::max(1, sheet_count()));
    // The counts above were written without a signal, so the sheets are announced here, once all
    // are complete.
    for (int n = 1; n <= sheet_count(); ++n)
        emit layout_changed(n);
    return {};
}

Result<void> Workbook::load(const QString& path) {
    const auto json = read_small_file(path, kMaxFileBytes);
    // Returns before load_json(), so an unreadable file leaves the present sheets alone.
    if (!json) return failed(json.error());
    return load_json(*json);
}

Result<void> Workbook::save(const QString& path) const {
    const QByteArray json = to_json();
    // A file the program would refuse at its next load is never written.
    if (json.size() > kMaxFileBytes)
        return failed(QStringLiteral("too large to be read back (%1 bytes, at most %2)")
                          .arg(json.size())
                          .arg(kMaxFileBytes));
    // QSaveFile writes to a temporary file and puts it in the place of path only at commit();
    // until then the old file is intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return failed(f.errorString());
    // A short write (a full disk, a file size limit) must not be committed:
    // the old file would be replaced by a cut one.
    const bool whole = f.write(json) == json.size() && f.flush() && f.size() == json.size();
    if (!whole) {
        // The reason is taken before cancelWriting() and commit(), which could replace it.
        const QString why = f.errorString().isEmpty() ? QStringLiteral("could not write every byte")
                                                      : f.errorString();
        f.cancelWriting();
        f.commit(); // removes the temporary file
        return failed(why);
    }
    if (!f.commit()) return failed(f.errorString());
    return {};
}

} // namespace dpm::platform
