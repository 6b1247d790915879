/*
 * Lays one row of the record table out on a fixed sheet of 32 rows and 7 columns. load_cell_view
 * builds the sheet and writes the captions; fill_cell_view then writes value cells only, so it can
 * run again for another row without a new load. Both work from the position tables below, and a
 * caption moved in one needs its value moved in the other.
 */
#include "records/cell_view.h"

#include "platform/number_format.h"
#include "platform/workbook.h"
#include "records/record_table.h"

#include <array>

namespace dpm::records {

namespace {

struct Label {
    int row, col;
    const char* text;
};
// In rows 2 to 10 captions stand in columns 1, 4 and 6, their values in 3, 5 and 7. The macro only
// marks a string for translation; load_cell_view writes it as it stands here.
constexpr Label kLabels[] = {
    {2, 1, QT_TRANSLATE_NOOP("grid", "电压(V):")},
    {2, 4, QT_TRANSLATE_NOOP("grid", "电流(A):")},
    {2, 6, QT_TRANSLATE_NOOP("grid", "功率(W)")},
    {3, 1, QT_TRANSLATE_NOOP("grid", "无功(Var)")},
    {3, 4, QT_TRANSLATE_NOOP("grid", "视在(Va):")},
    {3, 6, QT_TRANSLATE_NOOP("grid", "功率因数:")},
    {4, 1, QT_TRANSLATE_NOOP("grid", "电压频率:")},
    {4, 4, QT_TRANSLATE_NOOP("grid", "电压峰值+:")},
    {4, 6, QT_TRANSLATE_NOOP("grid", "电流峰值+:")},
    {5, 1, QT_TRANSLATE_NOOP("grid", "电流频率:")},
    {5, 4, QT_TRANSLATE_NOOP("grid", "电压峰值-:")},
    {5, 6, QT_TRANSLATE_NOOP("grid", "电流峰值-:")},
    {6, 1, QT_TRANSLATE_NOOP("grid", "功率峰值+:")},
    {6, 4, "THD-U:"},
    {6, 6, QT_TRANSLATE_NOOP("grid", "电压CF:")},
    {7, 1, QT_TRANSLATE_NOOP("grid", "功率峰值-:")},
    {7, 4, "THD-I:"},
    {7, 6, QT_TRANSLATE_NOOP("grid", "电流CF:")},
    {8, 1, QT_TRANSLATE_NOOP("grid", "总有功电能:")},
    {8, 4, "EP+:"},
    {8, 6, "EP-:"},
    {9, 1, QT_TRANSLATE_NOOP("grid", "总安时:")},
    {9, 4, QT_TRANSLATE_NOOP("grid", "正安时:")},
    {9, 6, QT_TRANSLATE_NOOP("grid", "负安时:")},
    {10, 1, QT_TRANSLATE_NOOP("grid", "积分时间:")},
    {10, 4, QT_TRANSLATE_NOOP("grid", "角度：")},
    {10, 6, QT_TRANSLATE_NOOP("grid", "相位：")},
    {11, 6, QT_TRANSLATE_NOOP("grid", "特殊信息:")},
    {12, 1, QT_TRANSLATE_NOOP("grid", "1~~50次谐波数据 %   ")},
    {13, 1, QT_TRANSLATE_NOOP("grid", "电压谐波")},
    {13, 2, QT_TRANSLATE_NOOP("grid", "THDu：")},
    {13, 4, QT_TRANSLATE_NOOP("grid", "基波电压：")},
    {13, 6, QT_TRANSLATE_NOOP("grid", "电压：")},
    {23, 1, QT_TRANSLATE_NOOP("grid", "电流谐波")},
    {23, 2, QT_TRANSLATE_NOOP("grid", "THDi：")},
    {23, 4, QT_TRANSLATE_NOOP("grid", "基波电流：")},
    {23, 6, QT_TRANSLATE_NOOP("grid", "电流：")},
};

// Table column -> cell-view cell, for the values entered unchanged.
struct Place {
    int col, row, view_col;
};
// {33, 23, 3} copies table column 33 to row 23, column 3. Columns 1 and 28 are absent because
// fill_cell_view places them itself.
constexpr Place kValues[] = {
    {2, 2, 3},   {3, 2, 5},   {4, 2, 7},   {5, 3, 3},   {6, 3, 5},  {7, 3, 7},   {8, 10, 5},
    {9, 4, 3},   {10, 5, 3},  {11, 4, 5},  {12, 5, 5},  {13, 4, 7}, {14, 5, 7},  {15, 6, 3},
    {16, 7, 3},  {17, 6, 7},  {18, 7, 7},  {19, 6, 5},  {20, 7, 5}, {21, 10, 3}, {22, 8, 3},
    {23, 8, 5},  {24, 8, 7},  {25, 9, 3},  {26, 9, 5},  {27, 9, 7}, {29, 13, 3}, {30, 13, 5},
    {31, 13, 7}, {33, 23, 3}, {34, 23, 5}, {35, 23, 7},
};
// Indexed by the mode number from the table, so the order is fixed: 2 reads DC.
const std::array<const char*, 4> kModes{"RMS", "AC", "DC", "V-MEAN"};

} // namespace

void load_cell_view(platform::Workbook& view) {
    view.clear();
    // fill_cell_view addresses sheet 1 by number, so this must stay the first sheet added after
    // the clear.
    const int sheet = view.add_sheet(QString::fromUtf8(QT_TRANSLATE_NOOP("grid", "单元")));
    view.set_row_count(sheet, 32);
    view.set_column_count(sheet, 7);
    for (int c = 1; c <= 7; ++c)
        view.set_column_width(sheet, c, c % 2 ? 84 : 78);
    for (const Label& l : kLabels)
        view.set_text(sheet, l.row, l.col, QString::fromUtf8(l.text));
}

void fill_cell_view(const RecordTable& table, int row, platform::Workbook& view) {
    const int s = 1;
    for (const Place& p : kValues)
        view.set_text(s, p.row, p.view_col, table.text(row, p.col));
    view.set_text(s, 10, 7, table.text(row, 1));
    const double standard = table.number(row, 28).value_or(0);
    view.set_text(s, 11, 1, standard > 0 ? QStringLiteral("CSA") : QStringLiteral("IEC"));
    const auto mode = table.number(row, kModeColumn);
    const int m = mode ? static_cast<int>(*mode) : -1;
    // Comparing the truncated mode with the stored number rejects fractions: 1.5 becomes 1,
    // differs, and leaves the cell blank. The range test guards the index and has to grow with
    // kModes.
    view.set_text(s, 11, 7,
                  mode && m >= 0 && m < 4 && *mode == m ? QString::fromLatin1(kModes[m])
                                                        : QString());
    for (int i = 0; i < 50; ++i) {
        const QString order = platform::format_number(i + 1, QStringLiteral("00:"));
        for (int group = 0; group < 2; ++group) {
            // The groups start at table columns 37 and 87 and run six to a row from sheet rows 14
            // and 24. Order 8 of the second group (i = 7) comes from column 94 and lands in row
            // 25, column 3; order 50 ends in row 32, the sheet's last.
            const auto v = table.number(row, (group ? 87 : 37) + i);
            view.set_text(s, (group ? 24 : 14) + i / 6, 2 + i % 6,
                          v ? order + platform::format_number(*v, QStringLiteral("######0.00"))
                            : order);
        }
    }
}

} // namespace dpm::records
