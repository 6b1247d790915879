/*
 * Carries out the exchanges of a poll on a link engine and returns link failures as values.
 * read_values fetches the register blocks in sheet order and hands each to a callback; read_blocks
 * supplies one that fills the grids, then takes the trend point from them. Neither reads or locks
 * the page, so check_page has to come first.
 */
#include "measure/poll_steps.h"

#include "app/link_wording.h"
#include "measure/regular_block.h"
#include "platform/number_format.h"
#include "platform/workbook.h"

#include <QCoreApplication>

#include <array>

namespace dpm::measure {

QCoro::Task<PageCheck> check_page(link::Engine& engine) {
    PageCheck c;
    if (const auto locked = co_await engine.lock_set(0); !locked) {
        c.text = QCoreApplication::translate("dpm::measure", "锁定0页数据失败！") +
                 app::reason_line(locked.error());
        c.fault = locked.error();
        co_return c;
    }
    const auto r = co_await engine.TX(0x0000, link::ResultKind::Int16, 2);
    if (!r) {
        c.text = QCoreApplication::translate("dpm::measure", "召测页面信息失败！") +
                 app::reason_line(r.error());
        c.fault = r.error();
        co_return c;
    }
    // Only the low byte of the second value counts: 0x0103 gives page 3.
    const int p = static_cast<int>((*r)[1]) & 0xFF;
    if (p != 0) {
        c.text = QCoreApplication::translate("dpm::measure", "页面位置为第") + QString::number(p) +
                 QCoreApplication::translate("dpm::measure", "页，请重新定位！");
        co_return c;
    }
    c.passed = true;
    co_return c;
}

QCoro::Task<link::LinkResult<void>> read_values(link::Engine& engine, BlockRead on_block) {
    for (int s = 1; s <= kSheets; ++s) {
        const long start = kBlockStart[static_cast<std::size_t>(s - 1)];
        const auto r = co_await engine.TX(start, link::ResultKind::Single, kBlockRegisters);
        // Blocks already handed to on_block stay delivered: a failure at sheet 3 leaves 1 and 2
        // done.
        if (!r) co_return Failed{r.error()};
        on_block(s, *r);
    }
    co_return {};
}

QCoro::Task<link::LinkResult<void>> read_blocks(link::Engine& engine, MeasureData& data,
                                                platform::Clock clock, BlockRead on_block) {
    // The row advances before anything is read, so a failed poll uses one up too. At row 65536 it
    // stays, and later polls overwrite that row.
    if (data.hist_row < kHistoryLastRow) ++data.hist_row;
    // The first poll writes row 2: row 1 is the header.
    const int row = data.hist_row == 1 ? 2 : data.hist_row;
    // Captures by reference hold because this coroutine's frame outlives the awaited read_values.
    const BlockRead into_grids = [&](int sheet, const link::Values& values) {
        if (on_block) on_block(sheet, values);
        write_block(data.values, data.history, sheet, row, values, clock());
        data.history.set_active_cell(sheet, row, 1);
    };
    const auto read = co_await read_values(engine, into_grids);
    if (!read) co_return read;
    const QTime t = clock().time();
    auto number = [&data](int sheet, int r, int col) {
        return platform::leading_number(data.values.text(sheet, r, col));
    };
    std::array<double, kSeries> point{};
    for (int phase = 0; phase < 3; ++phase) {
        const double u = number(phase + 1, kVoltageRow, kVoltageCol);
        const double i = number(phase + 1, kCurrentRow, kCurrentCol);
        // Voltages take even indexes and currents odd ones: phase 1 fills 2 and 3. An exact zero
        // is plotted as a small positive value.
        point[static_cast<std::size_t>(2 * phase)] = u == 0 ? 0.01 : u;
        point[static_cast<std::size_t>(2 * phase + 1)] = i == 0 ? 0.001 : i;
    }
    data.trend.append(t, point);
    co_return {};
}

} // namespace dpm::measure
