/*
 * Builds the measurement pane and lets one job at a time work on the shared grids, a poll or an
 * export. A start click creates the job and connects it before starting it; a poll then reports to
 * the wait dialog, the journal and this window, which passes the result on through polled. When a
 * job finishes, its pointer is cleared and show_state derives the command buttons again from the
 * two job pointers, the link and the open-window flag. It must run after a change to one of these,
 * or the buttons show the old state.
 */
#include "measure/measure_window.h"

#include "measure/history_export.h"
#include "measure/history_journal.h"
#include "measure/regular_poll.h"
#include "measure/trend_chart.h"
#include "platform/workbook_export.h"
#include "platform/workbook_view.h"
#include "ui/progress_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace dpm::measure {

// data_ comes first because the journal, the views and the chart are given it or its parts;
// show_state comes last because it looks up buttons that build_controls creates.
MeasureWindow::MeasureWindow(app::AppContext& app, bool advanced, QWidget* parent)
    : QWidget(parent), app_(app), curves_(app.prompt, kSeries) {
    setObjectName(QStringLiteral("measure"));
    if (auto data = MeasureData::create()) {
        data_ = std::move(*data);
    } else {
        design_error_ = data.error();
        // An empty set of grids keeps data_ non-null, so the code below and data() can dereference
        // it; load() tells the operator the reason.
        data_ = std::make_shared<MeasureData>();
    }
    press_ = new ui::ProgressDialog(this);
    journal_ = new HistoryJournal(
        data_->history, app_.prompt, app_.clock, [&app] { return app.preferences.export_folder(); },
        this);

    auto* left = new QSplitter(Qt::Vertical, this);
    auto* value_pane = new QWidget(left);
    auto* value_layout = new QVBoxLayout(value_pane);
    value_layout->setContentsMargins(0, 0, 0, 0);
    auto* value_view = new platform::WorkbookView(&data_->values, value_pane);
    value_view->setObjectName(QStringLiteral("F1Book1_0"));
    value_layout->addWidget(value_view, 1);
    QPushButton* clear = add_command(10, tr("清除数据"), value_pane);
    clear->setMinimumHeight(0);
    // Every sheet's row N holds the same poll, so the sheets are cleared together.
    clear->setToolTip(tr("清除全部历史数据表中的数据"));
    connect(clear, &QPushButton::clicked, this, [this] {
        if (export_) return; // not while it is written
        data_->clear_history();
        last_good_row_ = 0;
    });
    auto* clear_row = new QHBoxLayout;
    clear_row->addWidget(clear);
    clear_row->addStretch();
    value_layout->addLayout(clear_row);
    auto* history_view = new platform::WorkbookView(&data_->history, left);
    history_view->setObjectName(QStringLiteral("F1Book1_1"));
    history_view->set_header_row(true); // the quantity names stay in view
    left->addWidget(value_pane);
    left->addWidget(history_view);
    left->addWidget(build_chart(left));
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 3);
    left->setStretchFactor(2, 4);

    auto* body = new QHBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(left, 1);
    body->addWidget(build_controls(advanced));
    show_state();
}

MeasureWindow::~MeasureWindow() {
    stop();
}

// The index is the key by which show_state finds the button. Its lookup uses operator[], which
// gives a null pointer for an index never added, so 0, 1, 3, 4, 5 and 10 must all be created
// before it runs.
QPushButton* MeasureWindow::add_command(int index, const QString& caption, QWidget* panel) {
    auto* b = new QPushButton(caption, panel);
    b->setObjectName(QStringLiteral("Command1_%1").arg(index));
    b->setMinimumHeight(34);
    commands_[index] = b;
    return b;
}

QWidget* MeasureWindow::build_chart(QWidget* parent) {
    auto* pane = new QWidget(parent);
    auto* row = new QHBoxLayout(pane);
    row->setContentsMargins(0, 0, 0, 0);
    chart_ = new TrendChart(data_->trend, pane);
    chart_->setObjectName(QStringLiteral("trend"));
    chart_->setMinimumHeight(200);
    row->addWidget(chart_, 1);
    auto* boxes = new QVBoxLayout;
    for (int k = 0; k < kSeries; ++k) {
        auto* box =
            new QCheckBox(QString::fromLatin1(kSeriesLabels[static_cast<std::size_t>(k)]), pane);
        box->setObjectName(QStringLiteral("Check2_%1").arg(k));
        box->setChecked(true);
        // Indexed by series, so the order must follow the points read_blocks builds: voltage at 2
        // * phase, current at 2 * phase + 1. The macro only marks the texts; translate looks them
        // up under the same context.
        static const char* const kQuantity[] = {QT_TRANSLATE_NOOP("dpm::measure", "A相电压"),
                                                QT_TRANSLATE_NOOP("dpm::measure", "A相电流"),
                                                QT_TRANSLATE_NOOP("dpm::measure", "B相电压"),
                                                QT_TRANSLATE_NOOP("dpm::measure", "B相电流"),
                                                QT_TRANSLATE_NOOP("dpm::measure", "C相电压"),
                                                QT_TRANSLATE_NOOP("dpm::measure", "C相电流")};
        box->setToolTip(tr("显示或隐藏曲线：") +
                        QCoreApplication::translate("dpm::measure", kQuantity[k]));
        QPalette p = box->palette();
        p.setColor(QPalette::WindowText, TrendChart::series_color(k).darker(k >= 4 ? 130 : 110));
        box->setPalette(p);
        curve_boxes_[static_cast<std::size_t>(k)] = box;
        // clicked, unlike toggled, is not emitted by setChecked, so ticking the last box again in
        // the callback below does not come back here.
        connect(box, &QCheckBox::clicked, this, [this, k](bool checked) {
            chart_->set_shown(curves_.click(k, checked));
            chart_->chart_init();
        });
        boxes->addWidget(box);
    }
    // The last box is ticked again before the message says why.
    curves_.set_rechecked(
        [this](int k) { curve_boxes_[static_cast<std::size_t>(k)]->setChecked(true); });
    boxes->addStretch();
    auto* zoom = new QPushButton(QStringLiteral("100%"), pane);
    zoom->setObjectName(QStringLiteral("Command4"));
    zoom->setToolTip(tr("显示全部数据点，并跟随新的数据点"));
    connect(zoom, &QPushButton::clicked, this, [this] { chart_->chart_init(); });
    boxes->addWidget(zoom);
    row->addLayout(boxes);
    return pane;
}

QWidget* MeasureWindow::build_controls(bool advanced) {
    auto* panel = new QGroupBox(tr("控制"), this);
    panel->setObjectName(QStringLiteral("Frame_control"));
    panel->setMinimumWidth(190);
    auto* col = new QVBoxLayout(panel);
    auto add = [&](int index, const QString& caption) {
        QPushButton* b = add_command(index, caption, panel);
        col->addWidget(b);
        return b;
    };
    QPushButton* read = add(0, tr("召测数据"));
    read->setToolTip(tr("召测一次；勾选“巡检数据”时按延时周期召测，直到“停止”"));
    connect(read, &QPushButton::clicked, this, &MeasureWindow::read_clicked);
    patrol_ = new QCheckBox(tr("巡检数据"), panel);
    patrol_->setObjectName(QStringLiteral("Check1"));
    patrol_->setToolTip(tr("按延时周期连续召测"));
    col->addWidget(patrol_);
    auto* delay_row = new QHBoxLayout;
    delay_ = new QLineEdit(QStringLiteral("0.1"), panel);
    delay_->setObjectName(QStringLiteral("Text3"));
    delay_->setMaximumWidth(60);
    delay_->setToolTip(tr("巡检的间隔，0～65 秒（可带小数）"));
    delay_row->addWidget(new QLabel(tr("延时"), panel));
    delay_row->addWidget(delay_);
    delay_row->addWidget(new QLabel(QStringLiteral("s"), panel));
    delay_row->addStretch();
    col->addLayout(delay_row);
    col->addSpacing(12);
    QPushButton* save = add(1, tr("保存为Excel"));
    save->setToolTip(tr("将四个历史数据表保存为一个Excel文件"));
    connect(save, &QPushButton::clicked, this, &MeasureWindow::export_clicked);
    QPushButton* harmonics = add(5, tr("召测谐波、波形 （备用）"));
    harmonics->setToolTip(tr("打开谐波、波形窗口"));
    connect(harmonics, &QPushButton::clicked, this,
            [this] { emit tool_requested(Tool::Harmonics); });
    QPushButton* records = add(3, tr("召测数据记录"));
    // Hidden rather than left out: show_state sets command 3 in either mode.
    records->setVisible(advanced);
    records->setToolTip(tr("打开数据记录窗口，下载仪表存储的记录"));
    connect(records, &QPushButton::clicked, this, [this] { emit tool_requested(Tool::Records); });
    col->addSpacing(12);
    // A window beside this one: live while polling, so never off.
    auto* diagnostics = new QPushButton(tr("现场诊断"), panel);
    diagnostics->setObjectName(QStringLiteral("Diagnostics"));
    diagnostics->setMinimumHeight(34);
    diagnostics->setToolTip(tr("接线检查、相量图、电能质量和调试报告"));
    connect(diagnostics, &QPushButton::clicked, this, &MeasureWindow::diagnostics_requested);
    col->addWidget(diagnostics);
    col->addStretch();
    // Field diagnostics, off the operator's way: the journal, the link's figures
    // and the monitor (F12).
    journal_box_ = new QCheckBox(tr("数据日志"), panel);
    journal_box_->setObjectName(QStringLiteral("JournalBox"));
    journal_box_->setToolTip(tr("每次召测后把历史数据追加到导出文件夹的“数据日志(年月日).csv”"));
    connect(journal_box_, &QCheckBox::toggled, this, [this](bool on) {
        app_.preferences.set_journal(on);
        journal_->set_enabled(on);
    });
    col->addWidget(journal_box_);
    link_status_ = new QLabel(app_.traffic.summary(), panel);
    link_status_->setObjectName(QStringLiteral("LinkStatus"));
    link_status_->setToolTip(tr("发送的请求、失败的次数和平均回复时间"));
    col->addWidget(link_status_);
    auto* monitor = new QPushButton(tr("通讯监视 (F12)"), panel);
    monitor->setObjectName(QStringLiteral("TrafficMonitor"));
    monitor->setFlat(true);
    monitor->setToolTip(tr("显示每一帧的收发、含义和通讯统计"));
    connect(monitor, &QPushButton::clicked, this, &MeasureWindow::monitor_requested);
    col->addWidget(monitor);
    auto* status_tick = new QTimer(this);
    connect(status_tick, &QTimer::timeout, this,
            [this] { link_status_->setText(app_.traffic.summary()); });
    status_tick->start(1000);
    QPushButton* exit = add(4, tr("退出"));
    exit->setToolTip(tr("保存通讯设置并退出"));
    connect(exit, &QPushButton::clicked, this, &MeasureWindow::exit_requested);
    return panel;
}

void MeasureWindow::load() {
    // The box starts unticked and toggled fires only on a change: a stored true switches the
    // journal on through that handler, a stored false does nothing.
    journal_box_->setChecked(app_.preferences.journal());
    // Grids without their design are a damaged build: say so rather than show empty sheets.
    if (!design_error_.isEmpty()) app_.prompt.message(tr("表格设计缺失：") + design_error_);
}

// One button both starts and stops. With a poll present a click can only stop it, and only a
// periodic one; otherwise it builds a job, a single poll when the interval is empty.
void MeasureWindow::read_clicked() {
    // "停止": no further polls; the running one ends without further reads.
    if (poll_) {
        if (poll_->periodic()) poll_->stop();
        // The stopped job may still be ending: poll_ is then set but aborted, so the button
        // returns to its start caption and stays off until finished arrives.
        show_state();
        return;
    }
    // One transaction at a time: nothing starts beside an export or another window.
    if (export_ || window_open_ || !link_ready_) return;
    std::optional<int> interval;
    if (patrol_->isChecked()) {
        // The text is in seconds: "0.1" becomes lround(0.1 * 1000 + 1) = 101 ms, a negative delay
        // 1 ms, and anything above 65 gives no interval.
        interval = RegularPoll::interval_for(delay_->text());
        if (!interval) {
            app_.prompt.message(RegularPoll::delay_rule());
            return;
        }
    }
    auto* job = new RegularPoll(app_, data_, interval);
    poll_ = job;
    show_progress(*job, press_, *press_);
    // Slots run in the order they were connected, so the journal hears of a row before the handler
    // below passes it on. All connections come before start(), as run() begins by emitting a
    // message.
    connect(job, &RegularPoll::polled, journal_, &HistoryJournal::polled);
    connect(job, &RegularPoll::polled, this, [this](bool ok, int row) {
        // A failed poll uses up a row as well: after a good row 5 and a failed row 6 this stays 5,
        // while polled still reports 6.
        if (ok) last_good_row_ = row;
        emit polled(ok, row);
    });
    connect(job, &RegularPoll::state_changed, this, &MeasureWindow::show_state);
    connect(job, &platform::Job::finished, this, [this] {
        // Cleared by hand because a QPointer turns null only when its object is deleted, and
        // show_state must see the window idle now.
        poll_ = nullptr; // it goes on its own
        show_state();
    });
    job->start();
    show_state();
}

void MeasureWindow::export_clicked() {
    if (!idle() || window_open_) return;
    // The rows stay as they are until the file is written: no poll, no clear meanwhile.
    auto* job = history_export(app_, data_);
    export_ = job;
    connect(job, &platform::WorkbookExport::progress, this, [this, job](qint64 done, qint64 total) {
        if (!export_progress_) {
            // Modal to this window, shown once writing takes a moment.
            export_progress_ = new QProgressDialog(tr("保存为Excel"), tr("取消"), 0, 1, this);
            export_progress_->setWindowModality(Qt::WindowModal);
            export_progress_->setMinimumDuration(300);
            // Reaching the maximum must not hide or reset the dialog; taking it away is left to
            // close_progress.
            export_progress_->setAutoClose(false);
            export_progress_->setAutoReset(false);
            connect(export_progress_, &QProgressDialog::canceled, job, &platform::Job::abort);
        }
        // The range goes first: the dialog starts with 0 to 1, and a value outside the range is
        // ignored.
        export_progress_->setMaximum(static_cast<int>(total));
        export_progress_->setValue(static_cast<int>(done));
    });
    // The progress goes before the success message comes up: left to its own
    // timer it would show itself over the message and take Enter for "取消".
    auto close_progress = [this] { delete export_progress_.data(); };
    // Both signals may run close_progress. After the first the QPointer is null, and deleting null
    // does nothing; the same holds when the export ended before any progress came.
    connect(job, &platform::WorkbookExport::written, this, close_progress);
    connect(job, &platform::Job::finished, this, [this, close_progress] {
        export_ = nullptr; // it goes on its own
        close_progress();
        show_state();
    });
    job->start();
    show_state();
}

bool MeasureWindow::idle() const {
    return !poll_ && !export_;
}

void MeasureWindow::set_link_ready(bool ready) {
    // show_state emits state_changed even when nothing differs. Ending here for an equal value
    // keeps a listener that answers by setting the same value from going round in a loop.
    if (ready == link_ready_) return;
    link_ready_ = ready;
    show_state();
}

void MeasureWindow::set_window_open(bool open) {
    if (open == window_open_) return; // the main window tells it at each of its own changes
    window_open_ = open;
    show_state();
}

// Each job is disconnected from this window before it is ended, so its finished signal cannot
// reach a window under destruction. The handlers that clear poll_ and export_ then no longer run;
// the QPointers turn null when the jobs are deleted.
void MeasureWindow::stop() {
    if (poll_) {
        poll_->disconnect(this);
        poll_->stop();
    }
    if (export_) {
        export_->disconnect(this);
        export_->abort();
    }
}

void MeasureWindow::show_state() {
    // The stop button stays usable whatever the link does; starting needs a usable link.
    const bool stoppable = poll_ && poll_->periodic() && !poll_->aborted();
    // During a periodic poll this is false and stoppable true: the start button reads "停止" and
    // works even without a link, while commands 1, 3, 4 and 5 are off. During a single poll the
    // start button is off as well.
    const bool free = idle() && !window_open_;
    QPushButton* start = commands_[0];
    start->setText(stoppable ? tr("停止") : tr("召测数据"));
    start->setEnabled(stoppable || (link_ready_ && free));
    commands_[1]->setEnabled(free);
    commands_[4]->setEnabled(free);
    commands_[10]->setEnabled(!export_);
    for (int index : {3, 5})
        commands_[index]->setEnabled(free && link_ready_);
    // A running poll got its interval when it was created, so a change of the box would not reach
    // it.
    patrol_->setEnabled(!stoppable);
    emit state_changed();
}

} // namespace dpm::measure
