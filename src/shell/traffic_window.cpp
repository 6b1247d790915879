/*
 * Shows the monitor's rows in a list, with the statistics above and the buttons below, most of
 * them wired straight to the monitor. The list uses one cell size for all rows, worked out from
 * the longest frame met since the last reset, so lines need not be measured one by one. Around
 * each insertion the window notes whether the view stood at the end, widens the cell if needed and
 * then follows the newest row.
 */
#include "shell/traffic_window.h"

#include "app/app_context.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace dpm::shell {

TrafficWindow::TrafficWindow(app::AppContext& app, QWidget* parent)
    : QDialog(parent), app_(app), monitor_(app.traffic, app.prompt, app.clock) {
    setWindowTitle(tr("通讯监视"));
    setWindowFlags(Qt::Window);
    // The window and the monitor inside it go when it closes, so a pointer kept elsewhere must be
    // a guarded one, such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 520);

    statistics_ = new QLabel(this);
    statistics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("lines"));
    list_->setModel(&monitor_);
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTextElideMode(Qt::ElideNone);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The monitor filled its rows in its own constructor, before the signals below were connected,
    // so they are measured here. With no rows the range is 0 to -1 and just the basic cell size is
    // set.
    widen_lines(0, monitor_.rowCount() - 1);

    pause_ = new QPushButton(tr("暂停"), this);
    pause_->setCheckable(true);
    pause_->setToolTip(tr("暂停显示；记录照常进行"));
    errors_only_ = new QCheckBox(tr("只看错误"), this);
    auto* clear = new QPushButton(tr("清除"), this);
    auto* copy = new QPushButton(tr("复制"), this);
    auto* save = new QPushButton(tr("保存…"), this);
    auto* close = new QPushButton(tr("关闭"), this);

    auto* buttons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{pause_, errors_only_, clear, copy, save})
        buttons->addWidget(w);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(statistics_);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(pause_, &QPushButton::toggled, &monitor_, &TrafficMonitor::set_paused);
    connect(errors_only_, &QCheckBox::toggled, &monitor_, &TrafficMonitor::set_errors_only);
    connect(clear, &QPushButton::clicked, &monitor_, &TrafficMonitor::clear);
    connect(copy, &QPushButton::clicked, this, [this] {
        // The selected lines in their order, or all of them.
        QModelIndexList rows = list_->selectionModel()->selectedRows();
        // A selection comes back in the order it was made; model indexes compare by row first,
        // which restores the order of time.
        std::sort(rows.begin(), rows.end());
        QStringList text;
        if (rows.isEmpty())
            text = monitor_.lines();
        else
            for (const QModelIndex& row : rows)
                text << monitor_.line(row.row());
        QApplication::clipboard()->setText(text.join(QLatin1Char('\n')));
    });
    // The task is not waited for: it already has its text and uses nothing of this window, so it
    // can finish after the window has closed.
    connect(save, &QPushButton::clicked, this,
            [this] { monitor_.save(app_.preferences.export_folder()); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // The newest frame stays in view unless the operator scrolled away from it.
    connect(&monitor_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        // Read before the rows go in, because they raise the maximum and a view at the end would
        // no longer look so.
        const QScrollBar* bar = list_->verticalScrollBar();
        at_newest_ = bar->value() == bar->maximum();
    });
    connect(&monitor_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                widen_lines(first, last);
                if (at_newest_) list_->scrollToBottom();
            });
    connect(&monitor_, &QAbstractItemModel::modelReset, this, [this] {
        // Insertions only ever widen the cell, and dropped rows do not narrow it; a reset starts
        // from zero so that it can shrink again.
        widest_frame_ = 0;
        widen_lines(0, monitor_.rowCount() - 1);
        list_->scrollToBottom();
        list_->horizontalScrollBar()->setValue(0);
    });
    // Twice a second, not per frame: the last minute's figures walk the ring.
    auto* tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this, &TrafficWindow::show_statistics);
    tick->start(500);
    list_->scrollToBottom();
    show_statistics();
}

void TrafficWindow::widen_lines(int first, int last) {
    for (int row = first; row <= last; ++row)
        widest_frame_ = std::max(widest_frame_, monitor_.frame(row).bytes.size());
    // Time, direction and meaning take up to about 130 columns, each byte three.
    const int columns = 130 + 3 * static_cast<int>(widest_frame_);
    const QFontMetrics metrics(list_->font());
    const QSize cell(metrics.horizontalAdvance(QString(columns, QLatin1Char('0'))),
                     metrics.height() + 2);
    // Setting the grid lays the whole list out again, so it is left alone while the size stays the
    // same.
    if (list_->gridSize() != cell) list_->setGridSize(cell);
}

void TrafficWindow::show_statistics() {
    statistics_->setText(monitor_.statistics());
}

} // namespace dpm::shell
