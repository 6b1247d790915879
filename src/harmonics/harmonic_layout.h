#pragma once
// Where the harmonics window keeps what it fetched: the three-sheet harmonic
// workbook (one sheet per phase) with its cell positions and texts, the
// meter's register blocks, and the reading back of the cell texts that the
// charts and dpm-cli use. Values live in the grid as texts; this is the one
// place that knows their layout.

#include "platform/result.h"

#include <QString>

#include <array>

namespace dpm::platform {
class Workbook;
}

namespace dpm::harmonics {

constexpr int kPhases = 3;
constexpr int kOrders = 50;
constexpr int kSamples = 128;

struct Cell {
    int row;
    int col;
};

// Register blocks of phase 1..3.
constexpr long harmonic_block(int phase) {
    return 0x0200 + 0x0100 * phase;
}
constexpr long waveform_block(int phase) {
    return 0x0600 + 0x0800 * (phase - 1);
}

// Order 1..50: voltage in B3:G11, current in B13:G21, six to a row.
Cell harmonic_cell(bool current, int order);
// Sample 1..128: voltage in B23:D65, current in E23:G65, three to a row.
Cell sample_cell(bool current, int sample);
// The header cells: THDu, fundamental and voltage in C2, E2, G2; the
// current's in C12, E12, G12; the THD standard in G1.
constexpr Cell kStandardCell{1, 7};
constexpr std::array<Cell, 3> kVoltageHeader{{{2, 3}, {2, 5}, {2, 7}}};
constexpr std::array<Cell, 3> kCurrentHeader{{{12, 3}, {12, 5}, {12, 7}}};

// "01:100.00": the order, a colon and the value.
QString harmonic_text(int order, double value);
// "001:230.00" (voltage) or "001:4.400" (current).
QString sample_text(bool current, int sample, double value);
// The value of a cell as the charts read it: the text from its fourth
// (harmonic) or fifth (sample) character on, as a leading number; 0 when
// there is none. The prefix is stripped by position, not by its content.
double harmonic_value(const QString& cell_text);
double sample_value(const QString& cell_text);

// A waveform sample: (s - zero) x coefficient, the difference exact and the
// product in double precision; the raw AD value when the phase's
// coefficient or zero point could not be read.
double waveform_value(int sample, bool scaled, int zero, float coefficient);

// What the two charts show of one sheet.
struct PhaseCurves {
    std::array<double, kSamples> voltage_wave{};
    std::array<double, kSamples> current_wave{};
    std::array<double, kOrders> voltage_harmonics{};
    std::array<double, kOrders> current_harmonics{};
};
PhaseCurves read_curves(const platform::Workbook& book, int sheet);

// The design-time workbook; the reason when it is missing.
Result<void> load_harmonic_grid(platform::Workbook& book);
// The placeholders of sheet 1 at window set-up: "01:   ", "001:   ", ...
void put_placeholders(platform::Workbook& book, int sheet = 1);
// A sheet with no values: the placeholders and empty header cells.
void empty_sheet(platform::Workbook& book, int sheet);

} // namespace dpm::harmonics
