#pragma once
// The meter's regular blocks: 26 singles for phase A, B, C and the average or
// total, and where each value goes in the value grid (sheet of the block) and
// in the history grid, with its text format.

#include <QDateTime>
#include <QString>

#include <array>
#include <span>

namespace dpm::platform {
class Workbook;
}

namespace dpm::measure {

constexpr int kSheets = 4;
constexpr int kBlockValues = 26;
constexpr int kBlockRegisters = 52;
constexpr int kHistoryColumns = 27;
constexpr int kHistoryLastRow = 65536;
// First register of each block, in sheet order (sheet = index + 1).
constexpr std::array<long, kSheets> kBlockStart{0x0100, 0x0160, 0x01C0, 0x0220};

struct BlockValue {
    int row, col; // value-grid cell
    int history_col;
    const char* pattern;
};
extern const std::array<BlockValue, kBlockValues> kBlockLayout;

// Value-grid cells of the phase voltage and current read back for the chart.
constexpr int kVoltageRow = 2, kVoltageCol = 3, kCurrentRow = 2, kCurrentCol = 5;

// Writes one block into sheet `sheet` of the value grid and row `row` of the
// history grid: the time stamp, copies of the first seven value texts, and the
// other nineteen values as "######0.00".
void write_block(platform::Workbook& values, platform::Workbook& history, int sheet, int row,
                 std::span<const double> block, const QDateTime& now);

} // namespace dpm::measure
