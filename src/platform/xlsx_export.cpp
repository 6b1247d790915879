#include "platform/xlsx_export.h"

#include "platform/language.h"
#include "platform/number_format.h"
#include "platform/workbook.h"
#include "platform/xlsx_library.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cmath>
#include <filesystem>
#include <set>

namespace dpm::platform {

QString excel_format(const QString& pattern) {
    QString f = pattern;
    // Optional digits before the first mandatory one change nothing in Excel.
    const auto zero = f.indexOf(QLatin1Char('0'));
    if (zero > 0 && f.left(zero).count(QLatin1Char('#')) == zero) f = f.mid(zero);
    return f;
}

namespace {
std::filesystem::path file_name_of(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}
} // namespace

void remove_stale_temporaries(const QDir& folder, const QDateTime& now) {
    // Ours: ".NAME.xlsx.XXXXXX" (six characters QTemporaryFile chose). One an
    // export is still writing is younger than an hour; an older one was left
    // by an export that was killed.
    static const QRegularExpression ours(QStringLiteral(R"(^\..+\.xlsx\.[A-Za-z0-9]{6}$)"));
    const auto entries =
        folder.entryInfoList({QStringLiteral(".*.xlsx.??????")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : entries)
        if (ours.match(f.fileName()).hasMatch() && !f.isSymLink() &&
            f.lastModified().secsTo(now) > 3600)
            QFile::remove(f.absoluteFilePath());
}

Result<void> write_xlsx(const Workbook& book, const QString& target_path,
                        const std::function<bool(qint64, qint64)>& progress) {
    // A link is written through to its file, never replaced by one; a device
    // or anything else that is not a regular file is not written at all.
    QString path = target_path;
    const QFileInfo given(target_path);
    if (given.isSymLink()) path = given.symLinkTarget();
    {
        std::error_code ec;
        const auto status = std::filesystem::status(file_name_of(path), ec);
        if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            return failed(path + QStringLiteral(": not a regular file"));
    }
    QString why;
    const XlsxLibrary* lxw = xlsx_library(&why);
    if (!lxw) return failed(QStringLiteral("libxlsxwriter: ") + why);
    lxw_workbook_options options{};
    // Constant memory writes row by row and cannot go back to a merged
    // range's rows; books with merged cells are small design grids.
    bool merged = false;
    for (int s = 1; s <= book.sheet_count(); ++s)
        merged = merged || !book.merges(s).empty();
    options.constant_memory = merged ? LXW_FALSE : LXW_TRUE;
    // Written under a temporary name beside the target and renamed at the end,
    // so a failed or cancelled export never leaves a half file in its place.
    QString temp_path;
    {
        const QFileInfo target(path);
        remove_stale_temporaries(target.absoluteDir());
        QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".") + target.fileName() +
                                                          QStringLiteral(".XXXXXX")));
        temp.setAutoRemove(false);
        if (!temp.open()) return failed(QStringLiteral("cannot create ") + path);
        // A temporary file is private; the export is an ordinary document.
        temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
        temp_path = temp.fileName();
    }
    const QByteArray file = QFile::encodeName(temp_path);
    lxw_workbook* wb = lxw->workbook_new_opt(file.constData(), &options);
    if (!wb) {
        QFile::remove(temp_path);
        return failed(QStringLiteral("cannot create ") + path);
    }
    qint64 total = 0;
    for (int s = 1; s <= book.sheet_count(); ++s)
        total += book.last_row(s);
    qint64 done = 0;
    QHash<QString, lxw_format*> formats;
    // The first failure of the library ends the export with its reason.
    QString failure;
    auto check = [&failure, lxw](lxw_error e, const QString& what) {
        if (e != LXW_NO_ERROR && failure.isEmpty())
            failure = what + QStringLiteral(": ") + QString::fromUtf8(lxw->lxw_strerror(e));
        return failure.isEmpty();
    };
    // A cell's write, named only when it fails (naming every cell costs more than writing it).
    auto check_cell = [&](lxw_error e, int s, int r, int c) {
        if (e == LXW_NO_ERROR) return true;
        return check(e, QStringLiteral("%1!R%2C%3").arg(book.sheet_name(s)).arg(r).arg(c));
    };
    bool cancelled = false;
    for (int s = 1; s <= book.sheet_count() && !cancelled && failure.isEmpty(); ++s) {
        const QByteArray name = exported_cell_text(book.sheet_name(s)).toUtf8();
        const char* const sheet_name = name.isEmpty() ? nullptr : name.constData();
        // A name Excel does not allow (too long, a bracket, twice) gives no sheet.
        const lxw_error valid =
            sheet_name ? lxw->workbook_validate_sheet_name(wb, sheet_name) : LXW_NO_ERROR;
        lxw_worksheet* ws =
            valid == LXW_NO_ERROR ? lxw->workbook_add_worksheet(wb, sheet_name) : nullptr;
        if (!ws) {
            failure = QStringLiteral("sheet name not allowed: ") + book.sheet_name(s);
            if (valid != LXW_NO_ERROR)
                failure += QStringLiteral(" (%1)").arg(QString::fromUtf8(lxw->lxw_strerror(valid)));
            break;
        }
        const int rows = book.last_row(s);
        const int cols = std::max(book.column_count(s), 1);
        std::set<std::pair<int, int>> covered; // cells inside a merged range, not its first
        for (const CellRange& m : book.merges(s)) {
            const QByteArray first = exported_cell_text(book.text(s, m.top, m.left)).toUtf8();
            check(lxw->worksheet_merge_range(
                      ws, static_cast<lxw_row_t>(m.top - 1), static_cast<lxw_col_t>(m.left - 1),
                      static_cast<lxw_row_t>(m.bottom - 1), static_cast<lxw_col_t>(m.right - 1),
                      first.constData(), nullptr),
                  QStringLiteral("merged cells"));
            for (int r = m.top; r <= m.bottom; ++r)
                for (int c = m.left; c <= m.right; ++c)
                    covered.insert({r, c});
        }
        for (int c = 1; c <= cols && failure.isEmpty(); ++c)
            if (const int w = book.column_width(s, c); w > 0)
                check(lxw->worksheet_set_column(ws, static_cast<lxw_col_t>(c - 1),
                                                static_cast<lxw_col_t>(c - 1), w / 7.0, nullptr),
                      QStringLiteral("column width"));
        // Each column's kind, and a number column's values, Excel format and
        // decimals, found once per sheet.
        struct ColumnWalk {
            Workbook::ColumnKind kind = Workbook::ColumnKind::Text;
            Workbook::NumberView numbers;
            lxw_format* format = nullptr;
            int decimals = -1; // -1: the value is read back from the cell's text
        };
        std::vector<ColumnWalk> columns(static_cast<std::size_t>(cols) + 1);
        for (int c = 1; c <= cols && failure.isEmpty(); ++c) {
            ColumnWalk& w = columns[static_cast<std::size_t>(c)];
            w.kind = book.column_kind(s, c);
            if (w.kind != Workbook::ColumnKind::Number) continue;
            const QString shown = book.column_pattern(s, c);
            const QString pattern = excel_format(shown);
            lxw_format*& fmt = formats[pattern];
            if (!fmt) {
                fmt = lxw->workbook_add_format(wb);
                if (!fmt) {
                    failure = QStringLiteral("no memory for a format");
                    break;
                }
                lxw->format_set_num_format(fmt, pattern.toUtf8().constData());
            }
            w.numbers = book.numbers(s, c);
            w.format = fmt;
            w.decimals = plain_decimals(shown);
        }
        const std::vector<std::pair<int, int>> texts = book.text_cells(s);
        auto next_text = texts.begin();
        for (int r = 1; r <= rows && !cancelled && failure.isEmpty(); ++r) {
            for (int c = 1; c <= cols && failure.isEmpty(); ++c) {
                const std::pair<int, int> here(r, c);
                while (next_text != texts.end() && *next_text < here)
                    ++next_text; // a text outside the walked cells
                const bool free_text = next_text != texts.end() && *next_text == here;
                if (free_text) ++next_text;
                if (!covered.empty() && covered.count({r, c})) continue;
                const auto row = static_cast<lxw_row_t>(r - 1);
                const auto col = static_cast<lxw_col_t>(c - 1);
                const ColumnWalk& w = columns[static_cast<std::size_t>(c)];
                if (!free_text && w.kind == Workbook::ColumnKind::Number) {
                    const auto v = w.numbers.at(r);
                    if (!v) continue;
                    // No number (NaN, an infinity) goes out as the text the grid
                    // shows: a spreadsheet has no such number, and 0 would be a lie.
                    if (!std::isfinite(*v)) {
                        check_cell(
                            lxw->worksheet_write_string(
                                ws, row, col, book.text(s, r, c).toUtf8().constData(), nullptr),
                            s, r, c);
                        continue;
                    }
                    // The decimal the cell shows, not the single behind it (230.1, not
                    // 230.1000061).
                    const auto shown = shown_value(*v, w.decimals);
                    check_cell(
                        lxw->worksheet_write_number(
                            ws, row, col, shown ? *shown : book.text(s, r, c).toDouble(), w.format),
                        s, r, c);
                    continue;
                }
                if (!free_text && w.kind == Workbook::ColumnKind::Text) continue; // empty
                const QString t = exported_cell_text(book.text(s, r, c));
                if (!t.isEmpty())
                    check_cell(
                        lxw->worksheet_write_string(ws, row, col, t.toUtf8().constData(), nullptr),
                        s, r, c);
            }
            ++done;
            if (progress && done % 4096 == 0 && !progress(done, total)) cancelled = true;
        }
    }
    const lxw_error result = lxw->workbook_close(wb);
    if (failure.isEmpty()) check(result, QStringLiteral("closing the file"));
    if (cancelled || !failure.isEmpty()) {
        QFile::remove(temp_path);
        return failed(cancelled ? QStringLiteral("cancelled") : failure);
    }
    std::error_code ec;
    std::filesystem::rename(file_name_of(temp_path), file_name_of(path), ec);
    if (ec) {
        QFile::remove(temp_path);
        return failed(QString::fromStdString(ec.message()));
    }
    if (progress) progress(total, total);
    return {};
}

} // namespace dpm::platform
