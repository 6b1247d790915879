// The grid control as the operator scrolls it: a new active row is followed
// only while the operator stays with the newest rows.

#include "platform/workbook.h"
#include "platform/workbook_view.h"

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
