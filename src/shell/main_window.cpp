#include "shell/main_window.h"

#include "link/tcp_link.h"
#include "measure/design_grids.h"
#include "measure/trend_chart.h"
#include "platform/prompt.h"
#include "platform/workbook_view.h"
#include "ui/progress_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dpm::shell {

bool gbl_GetFontRes() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    // A character 16 pixels high at 96 dpi grows with the desktop's text scale.
    return 16.0 * screen->logicalDotsPerInchY() / 96.0 > 16.0;
}

MainWindow::MainWindow(link::LinkState& state, const link::PortDirectory& ports, link::TcpLink& tcp,
                       platform::Prompt& prompt, SettingsFile& settings, MainWindowOptions options,
                       QWidget* parent)
    : QMainWindow(parent), state_(state), ports_(ports), tcp_(tcp), prompt_(prompt), settings_(settings),
      options_(options), bar_(state, tcp, prompt), engine_(state, ports, &tcp, {}), curves_(prompt) {
    setObjectName(QStringLiteral("frm_main"));
    // No close button in the title bar: the window closes through "退出", which saves.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::CustomizeWindowHint);
    measure::load_value_grid(value_book_);
    measure::load_history_grid(history_book_);
    // The main window's engine handles every TCP reply, whichever window sent.
    connect(&tcp_, &link::TcpLink::data_arrival, &engine_, &link::Engine::on_tcp_data);
    press_ = new ui::ProgressDialog(this);
    poll_ = new measure::RegularPoll(engine_, value_book_, history_book_, trend_, *press_, prompt_, options_.clock, this);
    export_ = new measure::HistoryExport(history_book_, *poll_, prompt_, options_.clock, this);

    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(6, 4, 6, 6);
    root->addWidget(build_link_bar());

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
    auto* clear_row = new QHBoxLayout;
    clear_row->addWidget(clear);
    clear_row->addStretch();
    value_layout->addLayout(clear_row);
    auto* history_view = new platform::WorkbookView(&history_book_, left);
    history_view->setObjectName(QStringLiteral("F1Book1_1"));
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

    connect(clear, &QPushButton::clicked, this, [this] { poll_->clear_history(history_book_.active_sheet()); });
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
        auto* box = new QCheckBox(QString::fromLatin1(measure::kSeriesLabels[static_cast<std::size_t>(k)]), pane);
        box->setObjectName(QStringLiteral("Check2_%1").arg(k));
        box->setChecked(true);
        QPalette p = box->palette();
        p.setColor(QPalette::WindowText, measure::TrendChart::series_color(k).darker(k >= 4 ? 130 : 110));
        box->setPalette(p);
        curve_boxes_[static_cast<std::size_t>(k)] = box;
        connect(box, &QCheckBox::clicked, this, [this, k, box](bool checked) {
            const auto list = curves_.click(k, checked);
            box->setChecked(curves_.checked(k));
            chart_->set_shown(list);
            chart_->chart_init();
        });
        boxes->addWidget(box);
    }
    boxes->addStretch();
    auto* zoom = new QPushButton(QStringLiteral("100%"), pane);
    zoom->setObjectName(QStringLiteral("Command4"));
    connect(zoom, &QPushButton::clicked, this, [this] { chart_->chart_init(); });
    boxes->addWidget(zoom);
    row->addLayout(boxes);
    return pane;
}

void MainWindow::export_clicked() {
    if (!export_->start(texts_.save_dir)) return;
    // Modal to this window: the rows stay as they are until the file is written.
    export_progress_ = new QProgressDialog(QStringLiteral("保存为Excel"), QStringLiteral("取消"), 0, 1, this);
    export_progress_->setWindowModality(Qt::WindowModal);
    export_progress_->setMinimumDuration(300);
    export_progress_->setAutoClose(false);
    export_progress_->setAutoReset(false);
    connect(export_progress_, &QProgressDialog::canceled, export_, &measure::HistoryExport::cancel);
    show_state();
}

QWidget* MainWindow::build_link_bar() {
    auto* bar = new QFrame(this);
    bar->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    const char* labels[] = {"地址：", "通讯端口：", "波特率："};
    for (int i = 0; i < 3; ++i) {
        auto* combo = new QComboBox(bar);
        combo->setObjectName(QStringLiteral("Combo1_%1").arg(i));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumWidth(i == 0 ? 60 : 110);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combos_[static_cast<std::size_t>(i)] = combo;
        connect(combo, &QComboBox::activated, this, [this, i](int index) { bar_.select(i, index); });
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this, i, combo] {
            if (combo->currentText() != bar_.box(i).text) bar_.edit(i, combo->currentText());
        });
    }
    row->addWidget(new QLabel(QString::fromUtf8(labels[0]), bar));
    row->addWidget(combos_[0]);
    row->addSpacing(16);

    panels_ = new QStackedWidget(bar);
    auto* serial_panel = new QWidget(panels_);
    serial_panel->setObjectName(QStringLiteral("Picture1_1"));
    auto* sp = new QHBoxLayout(serial_panel);
    sp->setContentsMargins(0, 0, 0, 0);
    sp->addWidget(new QLabel(QString::fromUtf8(labels[1]), serial_panel));
    sp->addWidget(combos_[1]);
    sp->addSpacing(16);
    sp->addWidget(new QLabel(QString::fromUtf8(labels[2]), serial_panel));
    sp->addWidget(combos_[2]);
    auto* tcp_panel = new QWidget(panels_);
    tcp_panel->setObjectName(QStringLiteral("Picture1_2"));
    auto* tp = new QHBoxLayout(tcp_panel);
    tp->setContentsMargins(0, 0, 0, 0);
    ip_ = new QLineEdit(bar_.ip_text(), tcp_panel);
    ip_->setObjectName(QStringLiteral("Text2_0"));
    tcp_port_ = new QLineEdit(bar_.port_text(), tcp_panel);
    tcp_port_->setObjectName(QStringLiteral("Text2_1"));
    tcp_port_->setMaximumWidth(70);
    tp->addWidget(new QLabel(QStringLiteral("IP："), tcp_panel));
    tp->addWidget(ip_);
    tp->addWidget(new QLabel(QStringLiteral("Port："), tcp_panel));
    tp->addWidget(tcp_port_);
    panels_->addWidget(serial_panel);
    panels_->addWidget(tcp_panel);
    panels_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    row->addWidget(panels_);
    connect(ip_, &QLineEdit::textChanged, this, [this](const QString& t) { bar_.set_ip_text(t); });
    connect(tcp_port_, &QLineEdit::textChanged, this, [this](const QString& t) { bar_.set_port_text(t); });

    serial_option_ = new QRadioButton(QStringLiteral("串口"), bar);
    serial_option_->setObjectName(QStringLiteral("Option1_0"));
    serial_option_->setChecked(true);
    tcp_option_ = new QRadioButton(QStringLiteral("网口"), bar);
    tcp_option_->setObjectName(QStringLiteral("Option1_1"));
    tcp_option_->setVisible(options_.advanced);
    connect(serial_option_, &QRadioButton::clicked, this, [this] { bar_.choose_serial(); });
    connect(tcp_option_, &QRadioButton::clicked, this, [this] { bar_.choose_tcp(); });
    row->addSpacing(16);
    row->addWidget(serial_option_);
    row->addWidget(tcp_option_);
    connect_ = new QPushButton(bar_.connect_caption(), bar);
    connect_->setObjectName(QStringLiteral("btnconect"));
    connect(connect_, &QPushButton::clicked, this, [this] { bar_.connect_clicked(); });
    row->addWidget(connect_);
    row->addStretch();
    auto* settings_button = new QPushButton(QStringLiteral("仪表设置"), bar);
    settings_button->setObjectName(QStringLiteral("CurtButton2"));
    settings_button->setVisible(false); // the parameter window comes later
    row->addWidget(settings_button);
    return bar;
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
    connect(add(0, QStringLiteral("召测数据")), &QPushButton::clicked, this,
            [this] { poll_->command_clicked(patrol_->isChecked(), delay_->text()); });
    patrol_ = new QCheckBox(QStringLiteral("巡检数据"), panel);
    patrol_->setObjectName(QStringLiteral("Check1"));
    col->addWidget(patrol_);
    auto* delay_row = new QHBoxLayout;
    delay_ = new QLineEdit(QStringLiteral("0.1"), panel);
    delay_->setObjectName(QStringLiteral("Text3"));
    delay_->setMaximumWidth(60);
    delay_row->addWidget(new QLabel(QStringLiteral("延时"), panel));
    delay_row->addWidget(delay_);
    delay_row->addWidget(new QLabel(QStringLiteral("s"), panel));
    delay_row->addStretch();
    col->addLayout(delay_row);
    col->addSpacing(12);
    connect(add(1, QStringLiteral("保存为Excel")), &QPushButton::clicked, this, &MainWindow::export_clicked);
    add(5, QStringLiteral("召测谐波、波形 （备用）"));
    add(3, QStringLiteral("召测数据记录"))->setVisible(options_.advanced);
    col->addStretch();
    connect(add(4, QStringLiteral("退出")), &QPushButton::clicked, this, &QWidget::close);
    return panel;
}

QPushButton* MainWindow::command(int index) const {
    auto it = commands_.find(index);
    return it == commands_.end() ? nullptr : it->second;
}

void MainWindow::load() {
    if (gbl_GetFontRes()) prompt_.message(QStringLiteral("请将显示设置为小字体(96dpi)!,避免显示不正确！"));
    bar_.fill_ports(ports_);
    settings_.load(bar_, state_, texts_);
    setWindowTitle(texts_.main_title);
    show_state();
}

void MainWindow::show_state() {
    for (int i = 0; i < 3; ++i) {
        QComboBox* c = combos_[static_cast<std::size_t>(i)];
        const ComboState& s = bar_.box(i);
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(s.items);
        if (s.selected >= 0) c->setCurrentIndex(s.selected);
        c->setEditText(s.text);
    }
    // Show which device each COM name stands for.
    for (int k = 0; k < combos_[kPortBox]->count(); ++k) {
        const auto n = LinkBar::port_number(combos_[kPortBox]->itemText(k));
        if (n) combos_[kPortBox]->setItemData(k, ports_.path_for(*n), Qt::ToolTipRole);
    }
    panels_->setCurrentIndex(bar_.tcp_chosen() ? 1 : 0);
    connect_->setVisible(bar_.tcp_chosen());
    connect_->setText(bar_.connect_caption());
    serial_option_->setEnabled(bar_.link_options_enabled());
    tcp_option_->setEnabled(bar_.link_options_enabled());
    // The stop button stays usable whatever the link does; starting needs a usable link.
    const bool idle = poll_->state() == measure::RegularPoll::State::Idle;
    const bool free = !poll_->running() && !export_->running();
    QPushButton* start = command(0);
    start->setText(poll_->caption());
    start->setEnabled(!idle || (bar_.read_buttons_enabled() && free));
    const bool windows = poll_->window_buttons_enabled() && !export_->running();
    command(1)->setEnabled(windows);
    command(4)->setEnabled(windows);
    for (int index : {3, 5}) command(index)->setEnabled(windows && bar_.read_buttons_enabled());
    patrol_->setEnabled(poll_->check_enabled());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Every close saves, whichever way it came.
    if (!saved_) {
        poll_->stop();
        if (export_->running()) {
            export_->cancel();
            export_->wait();
        }
        settings_.save(bar_, state_, texts_);
        tcp_.close();
        saved_ = true;
    }
    event->accept();
}

} // namespace dpm::shell
