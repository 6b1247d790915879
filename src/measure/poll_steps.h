#pragma once
// The two steps of a regular poll on one engine, shared by the window's poll
// and the bus poll: the page check (page 0 locked and read back), then the
// four blocks read, as plain values (the agent keeps nothing else) or into a
// meter's grids and trend (the window, dpm-cli).

#include "link/engine.h"
#include "measure/measure_data.h"
#include "platform/clock.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace dpm::measure {

struct PageCheck {
    bool passed = false;
    QString text; // the operator's words when it did not pass
    // Why the meter gave no usable answer; none when it answered (perhaps on another page).
    std::optional<link::LinkFault> fault;
};
QCoro::Task<PageCheck> check_page(link::Engine& engine);

// The four blocks in turn, `on_block` after each one read with its sheet
// (1..4) and values. The reason of the first block that failed.
using BlockRead = std::function<void(int sheet, const link::Values& values)>;
QCoro::Task<link::LinkResult<void>> read_values(link::Engine& engine, BlockRead on_block);

// One poll into the grids: the next history row, the four blocks into it
// (each as it is read, then `on_block`) and, when all four were read, the
// trend point.
QCoro::Task<link::LinkResult<void>> read_blocks(link::Engine& engine, MeasureData& data,
                                                platform::Clock clock, BlockRead on_block = {});

} // namespace dpm::measure
