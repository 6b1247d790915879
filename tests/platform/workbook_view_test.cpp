// The grid control as the operator scrolls it: a new active row is followed
// only while the operator stays with the newest rows.

#include "platform/workbook.h"
#include "platform/workbook_view.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

using namespace dpm::platform;

TEST(WorkbookView, FollowsNewRowsOnlyWhileTheOperatorStaysWithThem) {
    Workbook book;
    book.add_sheet(QStringLiteral("A相数据"));
    book.set_row_count(1, 65536);
    book.set_column_count(1, 3);
    WorkbookView view(&book);
    view.set_header_row(true);
    view.resize(400, 300);
    view.show();
    QScrollBar* bar = view.table()->verticalScrollBar();

    for (int row = 2; row <= 200; ++row)
        book.set_active_cell(1, row, 1);
    EXPECT_TRUE(view.active_in_view()) << "followed down to row 200";
    EXPECT_GT(bar->value(), 150);

    bar->setValue(0); // the operator scrolls up to read the first rows
    book.set_active_cell(1, 201, 1);
    EXPECT_EQ(bar->value(), 0) << "not pulled away";
    EXPECT_EQ(view.table()->currentIndex().row(), 199) << "the active cell still moves";
    book.set_active_cell(1, 202, 1);
    EXPECT_EQ(bar->value(), 0);

    view.table()->scrollTo(view.table()->currentIndex()); // back to the newest rows
    book.set_active_cell(1, 203, 1);
    EXPECT_TRUE(view.active_in_view()) << "following again";
}

// A header row shown as headers is readable whole, whatever width the design gave.
TEST(WorkbookView, HeadersAreReadableWhole) {
    Workbook book;
    book.add_sheet(QStringLiteral("A相数据"));
    book.set_row_count(1, 10);
    book.set_column_count(1, 2);
    book.set_text(1, 1, 1, QStringLiteral("时间"));
    book.set_text(1, 1, 2, QStringLiteral("电压峰值+（备用）"));
    book.set_column_width(1, 1, 120);
    book.set_column_width(1, 2, 40);
    WorkbookView view(&book);
    view.set_header_row(true);
    view.show();
    const QFontMetrics fm = view.table()->horizontalHeader()->fontMetrics();
    EXPECT_GT(view.table()->columnWidth(1),
              fm.horizontalAdvance(QStringLiteral("电压峰值+（备用）")));
    EXPECT_EQ(view.table()->columnWidth(0), 120) << "a wide enough design width stays";
}
