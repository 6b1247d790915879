/*
 * Builds the shared grids from their stored designs and empties the history rows again, leaving
 * the header in row 1.
 */
#include "measure/measure_data.h"

#include "measure/design_grids.h"
#include "measure/regular_block.h"

namespace dpm::measure {

Result<std::shared_ptr<MeasureData>> MeasureData::create(int trend_capacity) {
    auto data = std::make_shared<MeasureData>(trend_capacity);
    if (auto loaded = load_value_grid(data->values); !loaded) return failed(loaded.error());
    if (auto loaded = load_history_grid(data->history); !loaded) return failed(loaded.error());
    return data;
}

void MeasureData::clear_history() {
    for (int sheet = 1; sheet <= kSheets; ++sheet)
        history.clear_range(sheet, 2, 1, kHistoryLastRow, kHistoryColumns);
    // read_blocks counts up before it writes, so 1 makes row 2 the next.
    hist_row = 1;
}

} // namespace dpm::measure
