/*
 * Shows a workbook as a table with a row of sheet tabs below it. The workbook holds the active
 * sheet and cell: a tab click only sets the active sheet there, and the view follows the
 * workbook's signals to switch the model, the tab and the current cell. Spans and column widths
 * belong to the table, not the model, so they are worked out again after a change of sheet, layout
 * or header row.
 */
#include "platform/workbook_view.h"

#include "platform/language.h"

#include "platform/workbook_model.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace dpm::platform {

WorkbookView::WorkbookView(Workbook* book, QWidget* parent)
    : QWidget(parent), book_(book), model_(new WorkbookModel(book, this)),
      table_(new QTableView(this)), tabs_(new QTabBar(this)) {
    table_->setModel(model_);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setDefaultSectionSize(20);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setDefaultSectionSize(80);
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(table_, 1);
    layout->addWidget(tabs_);

    connect(tabs_, &QTabBar::currentChanged, this,
            [this](int index) { book_->set_active_sheet(index + 1); });
    connect(book_, &Workbook::active_sheet_changed, this, &WorkbookView::show_sheet);
    // The model connected to this signal first, in its constructor, so its column count is already
    // up to date when the widths are set.
    connect(book_, &Workbook::layout_changed, this, [this](int sheet) {
        if (sheet == model_->sheet()) apply_widths();
    });
    connect(book_, &Workbook::active_cell_changed, this, &WorkbookView::follow);
    reload();
}

void WorkbookView::set_header_row(bool on) {
    model_->set_header_row(on);
    apply_widths();
}

// Having no current cell counts as in view, so the first cell followed is scrolled to.
bool WorkbookView::active_in_view() const {
    const QModelIndex current = table_->currentIndex();
    return !current.isValid() || table_->viewport()->rect().intersects(table_->visualRect(current));
}

void WorkbookView::follow(int sheet, int row, int col) {
    if (sheet != model_->sheet()) return;
    // Asked before the current index moves, since the answer depends on the old cell. Setting the
    // index can scroll the table by itself, so the old bar position is kept for putting back.
    const bool follow = active_in_view();
    const QModelIndex i = model_->index(model_->model_row(row), col - 1);
    QScrollBar* bar = table_->verticalScrollBar();
    const int keep = bar->value();
    table_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    if (follow)
        table_->scrollTo(i);
    else
        bar->setValue(keep); // the operator reads other rows: stay there
}

void WorkbookView::reload() {
    // Removing and adding tabs changes the current tab; unblocked, each step would overwrite the
    // workbook's active sheet before it is read below.
    const QSignalBlocker block(tabs_);
    while (tabs_->count())
        tabs_->removeTab(0);
    for (int s = 1; s <= book_->sheet_count(); ++s)
        tabs_->addTab(shown_cell_text(book_->sheet_name(s)));
    tabs_->setCurrentIndex(book_->active_sheet() - 1);
    show_sheet(book_->active_sheet());
}

void WorkbookView::show_sheet(int sheet) {
    model_->set_sheet(sheet);
    {
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(sheet - 1);
    }
    apply_widths();
}

void WorkbookView::apply_widths() {
    const int sheet = model_->sheet();
    // Spans stay in the table until cleared, so those of the sheet shown before would remain.
    // Without a header row, a merge of rows 3 to 4 and columns 2 to 5 becomes a span at (2, 1), 2
    // rows by 4 columns.
    table_->clearSpans();
    for (const CellRange& m : book_->merges(sheet)) {
        const int row = model_->model_row(m.top);
        if (row < 0) continue; // the header row is shown as headers
        table_->setSpan(row, m.left - 1, m.bottom - m.top + 1, m.right - m.left + 1);
    }
    const QHeaderView* header = table_->horizontalHeader();
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // A label shown in another language than the design's may be longer:
    // its column widens to show it whole (a design's labels sit in its first rows).
    std::set<std::pair<int, int>> merged;
    // A merged label has its whole block to spread over, so its top-left cell must not widen its
    // own column.
    for (const CellRange& m : book_->merges(sheet))
        merged.emplace(m.top, m.left);
    // Measuring stops at row 40, so a long history doesn't slow down each layout change.
    const int label_rows = std::min(book_->last_row(sheet), 40);
    for (int c = 1; c <= book_->column_count(sheet); ++c) {
        int w = book_->column_width(sheet, c);
        for (int r = model_->first_row(); r <= label_rows; ++r) {
            const QString text = book_->text(sheet, r, c);
            const QString shown = shown_cell_text(text);
            if (shown != text && !merged.contains({r, c}))
                w = std::max(w, table_->fontMetrics().horizontalAdvance(shown) + 8);
        }
        // A header row shown as headers is read whole, however narrow the design.
        if (model_->first_row() == 2) {
            const QString text = model_->headerData(c - 1, Qt::Horizontal).toString();
            if (!text.isEmpty())
                w = std::max(w, header->fontMetrics().horizontalAdvance(text) + margins + 6);
        }
        // Zero means no width was set and no text asked for one; the column then keeps the width
        // it has.
        if (w > 0) table_->setColumnWidth(c - 1, w);
    }
}

} // namespace dpm::platform
