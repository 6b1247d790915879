/*
 * Fills a workbook with one acquisition of all phases and prints the requested phases from its
 * cells. The workbook is shared with the job, so no measured cell is read until the job has ended.
 * phase_row turns one sheet into text lists, which serve the CSV and the JSON output alike. The
 * .xlsx export comes last and takes the whole workbook, whatever phases were printed.
 */
#include "harmonics_command.h"

#include "json_cells.h"
#include "link_reason.h"

#include "app/app_context.h"
#include "harmonics/harmonic_acquisition.h"
#include "harmonics/harmonic_layout.h"
#include "platform/workbook.h"
#include "platform/xlsx_export.h"
#include "poll_command.h"
#include "terminal_progress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>

namespace dpm::cli {

namespace {

using harmonics::Cell;

// The number of a header cell ("3.82%" -> "3.82").
QString header_value(const platform::Workbook& book, int sheet, Cell c) {
    QString t = book.text(sheet, c.row, c.col);
    if (t.endsWith(QLatin1Char('%'))) t.chop(1);
    return t;
}

struct PhaseRow {
    QString standard;
    QStringList header; // THDu, U1, U, THDi, I1, I
    QStringList voltage_harmonics, current_harmonics, voltage_wave, current_wave;
};

PhaseRow phase_row(const platform::Workbook& book, int sheet) {
    PhaseRow r;
    r.standard = book.text(sheet, harmonics::kStandardCell.row, harmonics::kStandardCell.col);
    // Voltage first, then current: run_harmonics picks header[0] to header[5] by position, so
    // swapping these loops would put values under the wrong names.
    for (Cell c : harmonics::kVoltageHeader)
        r.header << header_value(book, sheet, c);
    for (Cell c : harmonics::kCurrentHeader)
        r.header << header_value(book, sheet, c);
    // The texts as the grid holds them, without their order or sample prefix.
    for (int n = 1; n <= harmonics::kOrders; ++n) {
        const Cell u = harmonics::harmonic_cell(false, n);
        const Cell i = harmonics::harmonic_cell(true, n);
        // A cell text shorter than the prefix gives an empty string here, not an error.
        r.voltage_harmonics << book.text(sheet, u.row, u.col).mid(3);
        r.current_harmonics << book.text(sheet, i.row, i.col).mid(3);
    }
    for (int k = 1; k <= harmonics::kSamples; ++k) {
        const Cell u = harmonics::sample_cell(false, k);
        const Cell i = harmonics::sample_cell(true, k);
        // The same four characters are cut for sample 1 as for the last one, so this holds only
        // while the grid's sample prefixes have a fixed width.
        r.voltage_wave << book.text(sheet, u.row, u.col).mid(4);
        r.current_wave << book.text(sheet, i.row, i.col).mid(4);
    }
    return r;
}

// The column names have to follow the order in which run_harmonics joins the lists. With 50 orders
// and 128 samples that is 8 + 2 * 50 + 2 * 128 = 364 columns.
QStringList csv_header() {
    QStringList h{"phase", "standard", "thdu_percent", "u1", "u", "thdi_percent", "i1", "i"};
    for (const char* prefix : {"hu", "hi"})
        for (int n = 1; n <= harmonics::kOrders; ++n)
            h << QString::fromLatin1(prefix) + QString::number(n);
    for (const char* prefix : {"wu", "wi"})
        for (int k = 1; k <= harmonics::kSamples; ++k)
            h << QString::fromLatin1(prefix) + QString::number(k);
    return h;
}

} // namespace

QCoro::Task<int> run_harmonics(const Options& o, app::AppContext& app, QTextStream& out,
                               QTextStream& err, TerminalProgress& progress) {
    const auto shared = std::make_shared<platform::Workbook>();
    platform::Workbook& book = *shared;
    if (const auto loaded = harmonics::load_harmonic_grid(book); !loaded) {
        err << "dpm-cli: " << loaded.error() << Qt::endl;
        co_return 1;
    }
    // Built before the job starts, so that it hears the job's first failed exchange too.
    const LinkReason reason(app.line);
    using harmonics::HarmonicAcquisition;
    auto* acquisition = new HarmonicAcquisition(app, shared);
    // The job's bar stands at 48 with all phases read: that is the whole of the line's.
    QObject::connect(acquisition, &HarmonicAcquisition::progress_changed, [&progress](int value) {
        // Scales the job's steps to percent in whole numbers: 12 of 48 gives 1200 / 48 = 25. The
        // limit keeps a step beyond the mark from showing more than 100.
        progress.show_percent(std::min(100, value * 100 / HarmonicAcquisition::kAllPhasesRead),
                              QStringLiteral("召测谐波、波形数据"));
    });
    progress.begin();
    acquisition->start();
    const bool acquired = co_await platform::ended(*acquisition);
    progress.finish();
    if (!acquired) {
        reason.print_unless_said(err); // after the window's message on stderr
        co_return 1;
    }

    if (o.output == Output::Csv) out << csv_header().join(QLatin1Char(',')) << '\n';
    for (int phase : o.phases) {
        const PhaseRow r = phase_row(book, phase);
        // Phases count from 1 and double as sheet numbers: phase 1 is A, phase 3 is C.
        const QString name(QChar(u'A' + phase - 1));
        if (o.output == Output::Json) {
            // json_cell passes on the cell's text, so the readings are JSON strings, not numbers,
            // or null.
            const QJsonObject line{
                {QStringLiteral("phase"), name},
                {QStringLiteral("standard"), r.standard},
                {QStringLiteral("thdu_percent"), json_cell(r.header[0])},
                {QStringLiteral("u1"), json_cell(r.header[1])},
                {QStringLiteral("u"), json_cell(r.header[2])},
                {QStringLiteral("thdi_percent"), json_cell(r.header[3])},
                {QStringLiteral("i1"), json_cell(r.header[4])},
                {QStringLiteral("i"), json_cell(r.header[5])},
                {QStringLiteral("voltage_harmonics"), json_cells(r.voltage_harmonics)},
                {QStringLiteral("current_harmonics"), json_cells(r.current_harmonics)},
                {QStringLiteral("voltage_wave"), json_cells(r.voltage_wave)},
                {QStringLiteral("current_wave"), json_cells(r.current_wave)}};
            out << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
        } else {
            QStringList fields{name, r.standard};
            fields << r.header << r.voltage_harmonics << r.current_harmonics << r.voltage_wave
                   << r.current_wave;
            // Quoting comes before the join: afterwards a comma inside a text could not be told
            // from a separator.
            for (QString& f : fields)
                f = csv_field(f);
            out << fields.join(QLatin1Char(',')) << '\n';
        }
    }
    // Flushed before the export, so the rows are out even when the file cannot be written and the
    // status is 1.
    out.flush();
    if (o.xlsx.isEmpty()) co_return 0;
    if (const auto written = platform::write_xlsx(book, o.xlsx); !written) {
        err << "dpm-cli: cannot write " << o.xlsx << ": " << written.error() << Qt::endl;
        co_return 1;
    }
    co_return 0;
}

} // namespace dpm::cli
