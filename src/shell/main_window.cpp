#include "shell/main_window.h"

#include "harmonics/harmonics_window.h"
#include "link/tcp_link.h"
#include "measure/design_grids.h"
#include "measure/trend_chart.h"
#include "params/parameter_window.h"
#include "platform/prompt.h"
#include "platform/workbook_view.h"
#include "records/records_window.h"
#include "shell/link_bar_widget.h"
#include "shell/traffic_window.h"
#include "ui/progress_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace dpm::shell {

bool gbl_GetFontRes() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    // A character 16 pixels high at 96 dpi grows with the desktop's text scale.
    return 16.0 * screen->logicalDotsPerInchY() / 96.0 > 16.0;
}

MainWindow::MainWindow(AppContext& app, MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), app_(app), options_(options), engine_(app.link, {}),
      bar_(app.link.state, app.link.tcp, app.prompt), curves_(app.prompt, measure::kSeries) {
    setObjectName(QStringLiteral("frm_main"));
    qApp->installEventFilter(this); // F12 in any of the program's windows
    // No close button in the title bar: the window closes through "退出", which saves.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::CustomizeWindowHint);
    QString why;
    const bool values_ok = measure::load_value_grid(value_book_, &why);
    const bool history_ok = measure::load_history_grid(history_book_, &why);
    if (!values_ok || !history_ok) design_error_ = why;
    press_ = new ui::ProgressDialog(this);
    poll_ = new measure::RegularPoll(engine_, value_book_, history_book_, trend_, *press_,
                                     app_.prompt, app_.clock, this);
    export_ = new measure::HistoryExport(history_book_, *poll_, app_.prompt, app_.clock, this);
    // A serial port refused for want of rights: say how to get them, once.
    connect(poll_, &measure::RegularPoll::poll_finished, this, [this](bool ok, int) {
        if (!ok) tell_if_denied();
    });
    journal_ = new measure::HistoryJournal(
        history_book_, *poll_, app_.prompt, app_.clock, [this] { return app_.texts.save_dir; },
        this);

    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(6, 4, 6, 6);
    bar_widget_ = new LinkBarWidget(bar_, app_.link.ports, options_.advanced, central);
    auto* settings_button = new QPushButton(QStringLiteral("仪表设置"), bar_widget_);
    settings_button->setObjectName(QStringLiteral("CurtButton2"));
    settings_button->setToolTip(QStringLiteral("读出和设置仪表的参数"));
    connect(settings_button, &QPushButton::clicked, this,
            [this] { open_modal(new params::ParameterWindow(app_, this)); });
    commands_[kSettingsButton] = settings_button;
    bar_widget_->append(settings_button);
    root->addWidget(bar_widget_);

    auto* body = new QHBoxLayout;
    auto* left = new QSplitter(Qt::Vertical, central);
    auto* value_pane = new QWidget(left);
    auto* value_layout = new QVBoxLayout(value_pane);
    value_layout->setContentsMargins(0, 0, 0, 0);
    auto* value_view = new platform::WorkbookView(&value_book_, value_pane);
    value_view->setObjectName(QStringLiteral("F1Book1_0"));
    value_layout->addWidget(value_view, 1);
    auto* clear = new QPushButton(QStringLiteral("清除数据"), value_pane);
    clear->setObjectName(QStringLiteral("Command1_10"));
    commands_[10] = clear;
    // Says which history sheet it clears: the one shown below.
    auto clear_tip = [this, clear](int sheet) {
        clear->setToolTip(
            QStringLiteral("清除历史数据表“%1”中的数据").arg(history_book_.sheet_name(sheet)));
    };
    clear_tip(history_book_.active_sheet());
    connect(&history_book_, &platform::Workbook::active_sheet_changed, clear, clear_tip);
    auto* clear_row = new QHBoxLayout;
    clear_row->addWidget(clear);
    clear_row->addStretch();
    value_layout->addLayout(clear_row);
    auto* history_view = new platform::WorkbookView(&history_book_, left);
    history_view->setObjectName(QStringLiteral("F1Book1_1"));
    history_view->set_header_row(true); // the quantity names stay in view
    history_view_ = history_view;
    left->addWidget(value_pane);
    left->addWidget(history_view);
    left->addWidget(build_chart(left));
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 3);
    left->setStretchFactor(2, 4);
    body->addWidget(left, 1);
    body->addWidget(build_controls());
    root->addLayout(body, 1);
    setCentralWidget(central);

    connect(clear, &QPushButton::clicked, this,
            [this] { poll_->clear_history(history_book_.active_sheet()); });
    connect(&bar_, &LinkBar::changed, this, &MainWindow::show_state);
    connect(poll_, &measure::RegularPoll::state_changed, this, &MainWindow::show_state);
    connect(export_, &measure::HistoryExport::progress, this, [this](qint64 done, qint64 total) {
        if (!export_progress_) return;
        export_progress_->setMaximum(static_cast<int>(total));
        export_progress_->setValue(static_cast<int>(done));
    });
    connect(export_, &measure::HistoryExport::finished, this, [this] {
        if (export_progress_) export_progress_->deleteLater();
        export_progress_ = nullptr;
        show_state();
    });
}

QWidget* MainWindow::build_chart(QWidget* parent) {
    auto* pane = new QWidget(parent);
    auto* row = new QHBoxLayout(pane);
    row->setContentsMargins(0, 0, 0, 0);
    chart_ = new measure::TrendChart(trend_, pane);
    chart_->setMinimumHeight(200);
    row->addWidget(chart_, 1);
    auto* boxes = new QVBoxLayout;
    for (int k = 0; k < measure::kSeries; ++k) {
        auto* box = new QCheckBox(
            QString::fromLatin1(measure::kSeriesLabels[static_cast<std::size_t>(k)]), pane);
        box->setObjectName(QStringLiteral("Check2_%1").arg(k));
        box->setChecked(true);
        static const char* const kQuantity[] = {"A相电压", "A相电流", "B相电压",
                                                "B相电流", "C相电压", "C相电流"};
        box->setToolTip(QStringLiteral("显示或隐藏曲线：") + QString::fromUtf8(kQuantity[k]));
        QPalette p = box->palette();
        p.setColor(QPalette::WindowText,
                   measure::TrendChart::series_color(k).darker(k >= 4 ? 130 : 110));
        box->setPalette(p);
        curve_boxes_[static_cast<std::size_t>(k)] = box;
        connect(box, &QCheckBox::clicked, this, [this, k](bool checked) {
            const auto list = curves_.click(k, checked);
            chart_->set_shown(list);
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
    zoom->setToolTip(QStringLiteral("显示全部数据点，并跟随新的数据点"));
    connect(zoom, &QPushButton::clicked, this, [this] { chart_->chart_init(); });
    boxes->addWidget(zoom);
    row->addLayout(boxes);
    return pane;
}

void MainWindow::export_clicked() {
    if (!export_->start(app_.texts.save_dir)) return;
    // Modal to this window: the rows stay as they are until the file is written.
    export_progress_ =
        new QProgressDialog(QStringLiteral("保存为Excel"), QStringLiteral("取消"), 0, 1, this);
    export_progress_->setWindowModality(Qt::WindowModal);
    export_progress_->setMinimumDuration(300);
    export_progress_->setAutoClose(false);
    export_progress_->setAutoReset(false);
    connect(export_progress_, &QProgressDialog::canceled, export_, &measure::HistoryExport::cancel);
    show_state();
}

QWidget* MainWindow::build_controls() {
    auto* panel = new QGroupBox(QStringLiteral("控制"), this);
    panel->setObjectName(QStringLiteral("Frame_control"));
    panel->setMinimumWidth(190);
    auto* col = new QVBoxLayout(panel);
    auto add = [&](int index, const QString& caption) {
        auto* b = new QPushButton(caption, panel);
        b->setObjectName(QStringLiteral("Command1_%1").arg(index));
        b->setMinimumHeight(34);
        commands_[index] = b;
        col->addWidget(b);
        return b;
    };
    QPushButton* read = add(0, QStringLiteral("召测数据"));
    read->setToolTip(QStringLiteral("召测一次；勾选“巡检数据”时按延时周期召测，直到“停止”"));
    connect(read, &QPushButton::clicked, this, [this] {
        const QPointer<MainWindow> self(this); // the window may go away during the poll
        poll_->command_clicked(patrol_->isChecked(), delay_->text());
        if (self) tell_if_denied(); // the page check may have failed before any poll
    });
    patrol_ = new QCheckBox(QStringLiteral("巡检数据"), panel);
    patrol_->setObjectName(QStringLiteral("Check1"));
    patrol_->setToolTip(QStringLiteral("按延时周期连续召测"));
    col->addWidget(patrol_);
    auto* delay_row = new QHBoxLayout;
    delay_ = new QLineEdit(QStringLiteral("0.1"), panel);
    delay_->setObjectName(QStringLiteral("Text3"));
    delay_->setMaximumWidth(60);
    delay_->setToolTip(QStringLiteral("巡检的间隔，0～65 秒（可带小数）"));
    delay_row->addWidget(new QLabel(QStringLiteral("延时"), panel));
    delay_row->addWidget(delay_);
    delay_row->addWidget(new QLabel(QStringLiteral("s"), panel));
    delay_row->addStretch();
    col->addLayout(delay_row);
    col->addSpacing(12);
    QPushButton* save = add(1, QStringLiteral("保存为Excel"));
    save->setToolTip(QStringLiteral("将四个历史数据表保存为一个Excel文件"));
    connect(save, &QPushButton::clicked, this, &MainWindow::export_clicked);
    QPushButton* harmonics = add(5, QStringLiteral("召测谐波、波形 （备用）"));
    harmonics->setToolTip(QStringLiteral("打开谐波、波形窗口"));
    connect(harmonics, &QPushButton::clicked, this,
            [this] { open_modal(new harmonics::HarmonicsWindow(app_, this)); });
    QPushButton* records = add(3, QStringLiteral("召测数据记录"));
    records->setVisible(options_.advanced);
    records->setToolTip(QStringLiteral("打开数据记录窗口，下载仪表存储的记录"));
    connect(records, &QPushButton::clicked, this,
            [this] { open_modal(new records::RecordsWindow(app_, this)); });
    col->addStretch();
    // Field diagnostics, off the operator's way: the journal, the link's figures
    // and the monitor (F12).
    journal_box_ = new QCheckBox(QStringLiteral("数据日志"), panel);
    journal_box_->setObjectName(QStringLiteral("JournalBox"));
    journal_box_->setToolTip(
        QStringLiteral("每次召测后把历史数据追加到导出文件夹的“数据日志(年月日).csv”"));
    connect(journal_box_, &QCheckBox::toggled, this, [this](bool on) {
        app_.texts.journal = on;
        journal_->set_enabled(on);
    });
    col->addWidget(journal_box_);
    link_status_ = new QLabel(app_.link.traffic.summary(), panel);
    link_status_->setObjectName(QStringLiteral("LinkStatus"));
    link_status_->setToolTip(QStringLiteral("发送的请求、失败的次数和平均回复时间"));
    col->addWidget(link_status_);
    auto* monitor = new QPushButton(QStringLiteral("通讯监视 (F12)"), panel);
    monitor->setObjectName(QStringLiteral("TrafficMonitor"));
    monitor->setFlat(true);
    monitor->setToolTip(QStringLiteral("显示每一帧的收发、含义和通讯统计"));
    connect(monitor, &QPushButton::clicked, this, &MainWindow::show_traffic_monitor);
    col->addWidget(monitor);
    auto* status_tick = new QTimer(this);
    connect(status_tick, &QTimer::timeout, this,
            [this] { link_status_->setText(app_.link.traffic.summary()); });
    status_tick->start(1000);
    QPushButton* exit = add(4, QStringLiteral("退出"));
    exit->setToolTip(QStringLiteral("保存通讯设置并退出"));
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    return panel;
}

QPushButton* MainWindow::command(int index) const {
    auto it = commands_.find(index);
    return it == commands_.end() ? nullptr : it->second;
}

void MainWindow::load() {
    if (gbl_GetFontRes())
        app_.prompt.message(QStringLiteral("请将显示设置为小字体(96dpi)!,避免显示不正确！"));
    bar_.fill_ports(app_.link.ports);
    app_.settings.load(bar_, app_.link.state, app_.texts);
    journal_box_->setChecked(app_.texts.journal);
    setWindowTitle(app_.texts.main_title);
    // Grids without their design are a damaged build: say so rather than show empty sheets.
    if (!design_error_.isEmpty())
        app_.prompt.message(QStringLiteral("表格设计缺失：") + design_error_);
    show_state();
}

void MainWindow::show_state() {
    // The stop button stays usable whatever the link does; starting needs a usable link.
    const bool idle = poll_->state() == measure::RegularPoll::State::Idle;
    const bool free = !poll_->running() && !export_->running() && !modal_open_;
    QPushButton* start = command(0);
    start->setText(poll_->caption());
    start->setEnabled(!idle || (bar_.read_buttons_enabled() && free));
    const bool windows = poll_->window_buttons_enabled() && !export_->running() && !modal_open_;
    command(1)->setEnabled(windows);
    command(4)->setEnabled(windows);
    for (int index : {3, 5, kSettingsButton})
        command(index)->setEnabled(windows && bar_.read_buttons_enabled());
    patrol_->setEnabled(poll_->check_enabled());
}

bool MainWindow::open_modal(QDialog* dialog) {
    if (!dialog) return false;
    const QPointer<QDialog> guard(dialog);
    if (modal_open_ || !poll_->window_buttons_enabled() || export_->running()) {
        delete dialog;
        return false;
    }
    // The other window opens the same port with its own port object.
    engine_.MSComm1().close();
    modal_open_ = true;
    show_state();
    // Modal to this window only: the traffic monitor, a window of its own,
    // stays usable beside any of the others.
    dialog->setWindowModality(Qt::WindowModal);
    // Without a window manager (a bare X server) maximising does nothing; take the screen.
    if ((dialog->windowState() & Qt::WindowMaximized) && screen())
        dialog->setGeometry(screen()->availableGeometry());
    dialog->exec();
    delete guard.data(); // null when the dialog deleted itself
    modal_open_ = false;
    show_state();
    return true;
}

void MainWindow::tell_if_denied() {
    if (denied_told_ || engine_.port_error() != link::PortError::Denied) return;
    denied_told_ = true;
    app_.prompt.message(QStringLiteral("无权打开串口 %1。\n请将当前用户加入 dialout 组"
                                       "（sudo usermod -aG dialout $USER），然后重新登录。")
                            .arg(engine_.port_path()));
}

void MainWindow::show_traffic_monitor() {
    if (!monitor_) monitor_ = new TrafficWindow(app_); // a window of its own, not blocked by modals
    monitor_->show();
    monitor_->raise();
    monitor_->activateWindow();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // F12 opens the monitor from whichever of the program's windows is in front.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F12 &&
        watched->isWidgetType()) {
        show_traffic_monitor();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

MainWindow::~MainWindow() {
    delete monitor_;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Every close saves, whichever way it came.
    if (!saved_) {
        poll_->stop();
        if (export_->running()) {
            export_->cancel();
            export_->wait();
        }
        app_.settings.save(bar_, app_.link.state, app_.texts);
        app_.link.tcp.close();
        saved_ = true;
    }
    event->accept();
}

} // namespace dpm::shell
