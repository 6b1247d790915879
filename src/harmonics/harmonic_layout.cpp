/*
 * Maps orders and samples to cells of a phase's sheet, formats the values as prefixed texts and
 * turns those texts back into numbers. Writing and reading share the same cell functions, and the
 * prefix lengths in the text functions must match the offsets in the value functions. read_curves
 * gathers a sheet for the charts, while put_placeholders and empty_sheet write texts that read
 * back as zero.
 */
#include "harmonics/harmonic_layout.h"

#include "platform/number_format.h"
#include "platform/workbook.h"

// The design-time grid lives in a resource of a static library.
static void init_harmonic_resources() {
    // The macro has to be used outside a namespace, which is why this function stands above it.
    // Without the call the linker may drop the resource, and the load would not find the grid.
    Q_INIT_RESOURCE(harmonic_design);
}

namespace dpm::harmonics {

using platform::format_number;

// Current order 50 lands in row 13 + 49 / 6 = 21 and column 2 + 49 % 6 = 3.
Cell harmonic_cell(bool current, int order) {
    return {(current ? 13 : 3) + (order - 1) / 6, 2 + (order - 1) % 6};
}

// Sample 128 lands in row 23 + 127 / 3 = 65, in column 3 for voltage and 6 for current.
Cell sample_cell(bool current, int sample) {
    return {23 + (sample - 1) / 3, (current ? 5 : 2) + (sample - 1) % 3};
}

QString harmonic_text(int order, double value) {
    return format_number(order, QStringLiteral("00:")) +
           format_number(value, QStringLiteral("######0.00"));
}

QString sample_text(bool current, int sample, double value) {
    return format_number(sample, QStringLiteral("000:")) +
           format_number(value, current ? QStringLiteral("####0.000") : QStringLiteral("####0.00"));
}

// Skips the two digits and the colon, so "07:12.50" gives 12.5.
double harmonic_value(const QString& cell_text) {
    // Read back as the chart control stores it: in single precision.
    return static_cast<float>(platform::leading_number(cell_text.mid(3)));
}

double sample_value(const QString& cell_text) {
    return static_cast<float>(platform::leading_number(cell_text.mid(4)));
}

double waveform_value(int sample, bool scaled, int zero, float coefficient) {
    if (!scaled) return sample;
    // The extremes of 16-bit inputs differ by 65535, as in -32768 - 32767.
    const long difference = static_cast<long>(sample) - zero; // needs 17 bits
    return static_cast<double>(difference) * static_cast<double>(coefficient);
}

// Cells count from 1 and the arrays from 0. An emptied sheet yields zeros throughout, so its
// charts are flat rather than stale.
PhaseCurves read_curves(const platform::Workbook& book, int sheet) {
    PhaseCurves c;
    for (int k = 1; k <= kSamples; ++k) {
        const Cell u = sample_cell(false, k);
        const Cell i = sample_cell(true, k);
        c.voltage_wave[static_cast<std::size_t>(k - 1)] =
            sample_value(book.text(sheet, u.row, u.col));
        c.current_wave[static_cast<std::size_t>(k - 1)] =
            sample_value(book.text(sheet, i.row, i.col));
    }
    for (int n = 1; n <= kOrders; ++n) {
        const Cell u = harmonic_cell(false, n);
        const Cell i = harmonic_cell(true, n);
        c.voltage_harmonics[static_cast<std::size_t>(n - 1)] =
            harmonic_value(book.text(sheet, u.row, u.col));
        c.current_harmonics[static_cast<std::size_t>(n - 1)] =
            harmonic_value(book.text(sheet, i.row, i.col));
    }
    return c;
}

Result<void> load_harmonic_grid(platform::Workbook& book) {
    init_harmonic_resources();
    const QString resource = QStringLiteral(":/harmonics/harmonic_grid.json");
    if (const auto loaded = book.load(resource); !loaded)
        return failed(resource + QStringLiteral(": ") + loaded.error());
    return {};
}

// Keeps the number prefix in front of blanks, so the value functions still cut at the right place
// and find no number. Earlier values in these cells are overwritten.
void put_placeholders(platform::Workbook& book, int sheet) {
    for (int n = 1; n <= kOrders; ++n)
        for (bool current : {false, true}) {
            const Cell c = harmonic_cell(current, n);
            book.set_text(sheet, c.row, c.col, format_number(n, QStringLiteral("00:   ")));
        }
    for (int k = 1; k <= kSamples; ++k)
        for (bool current : {false, true}) {
            const Cell c = sample_cell(current, k);
            book.set_text(sheet, c.row, c.col, format_number(k, QStringLiteral("000:   ")));
        }
}

void empty_sheet(platform::Workbook& book, int sheet) {
    put_placeholders(book, sheet);
    book.set_text(sheet, kStandardCell.row, kStandardCell.col, QString());
    for (const auto& headers : {kVoltageHeader, kCurrentHeader})
        for (const Cell c : headers)
            book.set_text(sheet, c.row, c.col, QString());
}

} // namespace dpm::harmonics
