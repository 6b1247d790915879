#include "records/records_window.h"

#include "platform/prompt.h"
#include "platform/workbook_view.h"
#include "records/cell_view.h"
#include "records/record_chart.h"
#include "records/record_table_model.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace dpm::records {

RecordsWindow::RecordsWindow(app::AppContext& app, QWidget* parent)
    : ui::ToolWindow(app, parent), table_(std::make_shared<RecordTable>()),
      curves_(app.prompt, kCurves) {
    setObjectName(QStringLiteral("frm_data"));
    setWindowTitle(tr("数据记录"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowMaximizeButtonHint);
    setWindowState(Qt::WindowMaximized);

    // Chart with its boxes, swatches, read-out label and "100%".
    chart_ = new RecordChart(this);
    chart_->setMinimumHeight(260);
    auto* side = new QVBoxLayout;
    label_ = new QLabel(QStringLiteral("06-09-22 10:00:00"), this);
    label_->setObjectName(QStringLiteral("Label3_14"));
    // As wide as its widest text: a read-out of another length never moves
    // the column beside the chart, nor resizes the chart.
    label_->setFixedWidth(label_->sizeHint().width());
    side->addWidget(label_);
    for (int k = 0; k < kCurves; ++k) {
        auto* row = new QHBoxLayout;
        auto* swatch = new QLabel(this);
        swatch->setObjectName(QStringLiteral("Shape1_%1").arg(k));
        swatch->setFixedSize(14, 10);
        swatch->setAutoFillBackground(true);
        QPalette p = swatch->palette();
        p.setColor(QPalette::Window, RecordChart::curve_color(k));
        swatch->setPalette(p);
        auto* box = new QCheckBox(RecordChart::curve_caption(k), this);
        box->setObjectName(QStringLiteral("Check2_%1").arg(k));
        const bool on = k % 3 == 0; // the three voltages at opening
        box->setChecked(on);
        curves_.set(k, on);
        connect(box, &QCheckBox::clicked, this,
                [this, k](bool checked) { chart_->set_shown(curves_.click(k, checked)); });
        boxes_[static_cast<std::size_t>(k)] = box;
        row->addWidget(swatch);
        row->addWidget(box);
        side->addLayout(row);
    }
    curves_.set_rechecked([this](int k) { boxes_[static_cast<std::size_t>(k)]->setChecked(true); });
    auto* zoom = new QPushButton(QStringLiteral("100%"), this);
    zoom->setObjectName(QStringLiteral("Command4"));
    connect(zoom, &QPushButton::clicked, chart_, &RecordChart::zoom_reset);
    side->addWidget(zoom);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(chart_, 1);
    top->addLayout(side);

    // The record table and the cell view.
    model_ = new RecordTableModel(*table_, this);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("F1Book1"));
    view_->setModel(model_);
    view_->verticalHeader()->setDefaultSectionSize(20);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->horizontalHeader()->setDefaultSectionSize(84);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(view_, &QTableView::clicked, this,
            [this](const QModelIndex& i) { show_row(i.row() + 1); });
    load_cell_view(cells_);
    auto* cell_grid = new platform::WorkbookView(&cells_, this);
    cell_grid->setObjectName(QStringLiteral("F1Book2"));
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(view_);
    split->addWidget(cell_grid);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    // Buttons and progress.
    auto* buttons = new QHBoxLayout;
    const std::pair<int, const char*> captions[] = {
        {0, QT_TRANSLATE_NOOP("dpm::records", "召测数据")},
        {2, QT_TRANSLATE_NOOP("dpm::records", "保存为Excel")},
        {3, QT_TRANSLATE_NOOP("dpm::records", "返回主界面")},
        {4, QT_TRANSLATE_NOOP("dpm::records", "退出")}};
    for (const auto& [index, caption] : captions) {
        auto* b = new QPushButton(QCoreApplication::translate("dpm::records", caption), this);
        b->setObjectName(index == 4 ? QStringLiteral("Command2")
                                    : QStringLiteral("Command1_%1").arg(index));
        b->setMinimumHeight(30);
        commands_[index] = b;
        buttons->addWidget(b);
    }
    // The progress bar has a row of its own, kept when hidden: the buttons
    // never move, so a second click where "召测数据" was lands on "停止".
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ProgressBar2"));
    QSizePolicy keep = bar_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    bar_->setSizePolicy(keep);
    bar_->setVisible(false);
    connect(commands_[0], &QPushButton::clicked, this, &RecordsWindow::start_or_stop);
    connect(commands_[2], &QPushButton::clicked, this, &RecordsWindow::export_clicked);
    // "返回主界面" stays usable during a download: it asks, then stops it.
    connect(commands_[3], &QPushButton::clicked, this, &RecordsWindow::leave);
    set_exit_button(commands_[4]);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top, 2);
    root->addLayout(buttons);
    root->addWidget(bar_);
    root->addWidget(split, 3);

    connect(table_.get(), &RecordTable::current_row_changed, this, [this](int row) {
        const QModelIndex i = model_->index(row - 1, 0);
        if (i.isValid()) view_->scrollTo(i);
    });
    connect(chart_, &RecordChart::readout, label_, &QLabel::setText);
    connect(chart_, &RecordChart::selected, this, [this](int record) {
        // The record's rows become the current ones in the table.
        const QModelIndex first = model_->index(4 * record - 4, 0);
        if (!first.isValid()) return;
        view_->setCurrentIndex(first);
        view_->scrollTo(first, QAbstractItemView::PositionAtTop);
        show_row(4 * record - 3);
    });
    chart_->set_shown(curves_.shown());
    show_state();
}

RecordsWindow::~RecordsWindow() {
    // The views let go of the table ahead of the widgets (a job may keep the table).
    hide();
    view_->setModel(nullptr);
}

QPushButton* RecordsWindow::command(int index) const {
    const auto it = commands_.find(index);
    return it == commands_.end() ? nullptr : it->second;
}

void RecordsWindow::start_or_stop() {
    if (download_ && download_->running()) {
        download_->stop();
        return;
    }
    if (busy()) return; // the export reads the table
    // The template gives the table its look; without it, say so and stay idle.
    const auto loaded =
        table_->load_template(RecordTable::find_template(QCoreApplication::applicationDirPath()));
    if (!loaded) {
        app_.prompt.message(tr("记录模板无法读取：") + loaded.error());
        return;
    }
    table_->clear();
    model_->headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
    // The template's widths, each as wide as its name needs in the
    // interface's language (English names are longer than the Chinese).
    QHeaderView* header = view_->horizontalHeader();
    for (int c = 1; c <= kColumns; ++c) {
        const int kept = table_->column_width(c);
        const int w = kept > 0 ? kept : header->defaultSectionSize();
        view_->setColumnWidth(c - 1, std::max(w, header->sectionSizeHint(c - 1)));
    }
    auto* job = new RecordDownload(app_, table_);
    download_ = job;
    connect(job, &RecordDownload::state_changed, this, &RecordsWindow::show_state);
    connect(job, &RecordDownload::refill, this, &RecordsWindow::re_chart);
    run(job);
}

QCoro::Task<> RecordsWindow::leave() {
    if (leaving_) co_return;
    const QPointer<RecordsWindow> self(this);
    if (download_ && download_->running()) {
        // The window goes with its table: a download is not thrown away unasked.
        const bool discard = co_await app_.prompt.ok_cancel(
            tr("正在召测数据，返回主界面将停止召测并丢弃已召测的记录，确定吗？"));
        if (self && discard) abort_and_close();
        co_return;
    }
    if (export_ && export_->running()) {
        // The operator named the file: it is written and said so, then the
        // window goes, as its close waits for the export too. The window
        // hears the end only while it lives.
        leaving_ = true;
        show_state();
        connect(export_, &platform::Job::finished, this, [this] {
            leaving_ = false;
            abort_and_close();
        });
        co_return;
    }
    abort_and_close();
}

void RecordsWindow::re_chart() {
    if (curves_.shown().empty()) curves_.click(0, false);
    chart_->set_shown(curves_.shown());
    chart_->re_chart(*table_);
}

void RecordsWindow::show_row(int row) {
    fill_cell_view(*table_, row, cells_);
}

void RecordsWindow::export_clicked() {
    // The export fills its workbook from the table on its worker; the table
    // stays as it is meanwhile, since no download starts while a job runs.
    auto book = std::make_shared<platform::Workbook>();
    export_ = start_export({QStringLiteral("记录"), tr("导出记录成功！")}, book,
                           [table = table_, book](const std::atomic<bool>& cancelled) {
                               fill_workbook(*table, *book, &cancelled);
                           });
    if (!export_) return;
    // The progress row shows the writing, also while "返回主界面" waits for it.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    connect(export_, &platform::WorkbookExport::progress, this, [this](qint64 done, qint64 total) {
        if (total > 0)
            bar_->setValue(static_cast<int>(std::clamp(done, qint64(0), total) * 1000 / total));
        show_state();
    });
}

void RecordsWindow::show_state() {
    const bool downloading = download_ && download_->running();
    commands_[0]->setText(downloading && download_->run_flag() ? tr("停止") : tr("召测数据"));
    commands_[0]->setEnabled(downloading || !busy());
    commands_[2]->setEnabled(!busy());
    commands_[3]->setEnabled(!leaving_);
    // Once the file is named: the save dialog needs no progress bar behind it.
    const bool exporting = export_ && export_->running() && !export_->path().isEmpty();
    bar_->setVisible(exporting || (downloading && download_->progress_visible()));
    if (!downloading) return;
    bar_->setMaximum(std::max(download_->progress_maximum(), 1));
    bar_->setValue(download_->progress());
}

} // namespace dpm::records
