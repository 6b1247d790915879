#pragma once
// What the regular poll fills and the main window shows: the value grid, the
// history grid, the trend's points and the history row the last poll wrote.
// Shared between the window and its poll, so a poll that outlives its window
// still writes into something that exists.

#include "measure/trend_data.h"
#include "platform/result.h"
#include "platform/workbook.h"

#include <memory>

namespace dpm::measure {

struct MeasureData {
    explicit MeasureData(int trend_capacity = kTrendCapacity) : trend(trend_capacity) {}

    // The grids with their design (labels, headers, formats); the reason when it is missing.
    static Result<std::shared_ptr<MeasureData>> create(int trend_capacity = kTrendCapacity);

    // "清除数据": empties the data rows of every history sheet (the next poll
    // writes row 2 of each, and no sheet may keep older rows below it).
    void clear_history();

    platform::Workbook values;
    platform::Workbook history;
    TrendData trend;
    int hist_row = 1; // 1: no row written yet
};

} // namespace dpm::measure
