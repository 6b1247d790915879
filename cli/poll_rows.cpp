/*
 * Prints the history rows of one poll from the workbook, as CSV lines or as one compact JSON
 * object. Both forms go through the sheets in order and read the same row number in each. The CSV
 * header is a separate call, made before the first poll, and its columns must match the lines that
 * follow.
 */
#include "poll_rows.h"

#include "json_cells.h"

#include "measure/history_journal.h"
#include "measure/regular_block.h"
#include "platform/csv.h"
#include "platform/workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace dpm::cli {

namespace {
QStringList history_row(const platform::Workbook& history, int sheet, int row) {
    QStringList cells;
    // Workbook columns count from 1, as the sheets and rows do.
    for (int c = 1; c <= measure::kHistoryColumns; ++c)
        cells << history.text(sheet, row, c);
    return cells;
}
} // namespace

void print_csv_header(const platform::Workbook& history, bool tagged, QTextStream& out) {
    QStringList fields;
    // `tagged` must be true exactly when print_poll is given a tag, or the header is two columns
    // off from the lines.
    if (tagged) fields << QStringLiteral("line") << QStringLiteral("address");
    fields << QStringLiteral("sheet");
    // Row 1 of the first sheet supplies the column names for the lines of all sheets.
    for (const QString& h : history_row(history, 1, 1))
        fields << platform::csv_field(measure::history_header_cell(h));
    out << fields.join(QLatin1Char(',')) << '\n';
}

void print_poll(const platform::Workbook& history, int row, Output output,
                const std::optional<MeterTag>& tag, QTextStream& out) {
    // The journal's lines, so a printed row and a journal row compare as text.
    if (output == Output::Json) {
        QJsonArray sheets;
        for (int s = 1; s <= measure::kSheets; ++s)
            sheets.append(
                QJsonObject{{QStringLiteral("name"), history.sheet_name(s)},
                            {QStringLiteral("cells"), json_cells(history_row(history, s, row))}});
        QJsonObject poll{{QStringLiteral("row"), row}, {QStringLiteral("sheets"), sheets}};
        if (tag) {
            poll.insert(QStringLiteral("line"), tag->line);
            poll.insert(QStringLiteral("address"), tag->address.value());
        }
        out << QJsonDocument(poll).toJson(QJsonDocument::Compact) << '\n';
    } else {
        // The prefix ends in a comma so it can stand directly before the journal line: line "A"
        // and address 12 give "A,12,". Without a tag it is empty.
        const QString first = tag ? platform::csv_field(tag->line) + QLatin1Char(',') +
                                        QString::number(tag->address.value()) + QLatin1Char(',')
                                  : QString();
        for (int s = 1; s <= measure::kSheets; ++s)
            out << first << measure::history_csv_line(history, s, row, history.sheet_name(s))
                << '\n';
    }
    // Flushed after each poll, so a reader on a pipe sees it without waiting for the buffer to
    // fill.
    out.flush();
}

} // namespace dpm::cli
