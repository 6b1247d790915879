/*
 * Maps each position in a block to its cells and formats, and writes a block through that map,
 * first to the value grid and then to the history row.
 */
#include "measure/regular_block.h"

#include "platform/number_format.h"
#include "platform/workbook.h"

namespace dpm::measure {

namespace {
constexpr const char* k2 = "######0.00";
constexpr const char* k3 = "######0.000";
constexpr int kCopiedValues = 7; // history columns 2-8 copy the value-grid texts
} // namespace

// Entry k belongs to the block's value k. The history columns run from 2 to 27 without a gap, as
// column 1 holds the time stamp.
const std::array<BlockValue, kBlockValues> kBlockLayout{{
    {2, 3, 2, k2},   {2, 5, 3, k3},   {2, 7, 4, k2},   {2, 9, 5, k2},   {3, 3, 6, k2},
    {3, 5, 7, k3},   {3, 7, 8, k2},   {5, 3, 9, k2},   {6, 3, 10, k2},  {5, 5, 11, k2},
    {6, 5, 12, k2},  {5, 7, 13, k2},  {6, 7, 14, k2},  {5, 9, 15, k2},  {6, 9, 16, k2},
    {11, 3, 17, k2}, {12, 3, 18, k2}, {11, 5, 19, k2}, {12, 5, 20, k2}, {8, 9, 21, k2},
    {8, 3, 22, k2},  {8, 5, 23, k2},  {8, 7, 24, k2},  {9, 3, 25, k2},  {9, 5, 26, k2},
    {9, 7, 27, k2},
}};

void write_block(platform::Workbook& values, platform::Workbook& history, int sheet, int row,
                 std::span<const double> block, const QDateTime& now) {
    // A short block leaves the remaining cells as they were; values beyond 26 are ignored.
    const auto n = std::min<std::size_t>(block.size(), kBlockLayout.size());
    for (std::size_t k = 0; k < n; ++k) {
        const BlockValue& v = kBlockLayout[k];
        values.set_text(sheet, v.row, v.col,
                        platform::format_number(block[k], QString::fromLatin1(v.pattern)));
    }
    history.set_stamp(sheet, row, 1, now);
    // Must follow the first loop, because values 0 to 6 are copied from the texts it wrote.
    for (std::size_t k = 0; k < n; ++k) {
        const BlockValue& v = kBlockLayout[k];
        if (k < kCopiedValues)
            history.set_text(sheet, row, v.history_col, values.text(sheet, v.row, v.col));
        else
            history.set_text(sheet, row, v.history_col,
                             platform::format_number(block[k], QString::fromLatin1(k2)));
    }
}

} // namespace dpm::measure
