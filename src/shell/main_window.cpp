#include "shell/main_window.h"

#include "bus/bus_scan.h"
#include "diagnostics/diagnostics_window.h"
#include "harmonics/harmonics_window.h"
#include "params/parameter_window.h"
#include "records/records_window.h"
#include "shell/link_bar_widget.h"
#include "shell/traffic_window.h"
#include "ui/progress_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace dpm::shell {

bool gbl_GetFontRes() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    // A character 16 pixels high at 96 dpi grows with the desktop's text
    // scale. Qt 6 keeps the logical dpi at 96 and carries the scale in the
    // device pixel ratio (120 dpi: 96 and 1.25), so both count.
    const double scale = screen->logicalDotsPerInchY() / 96.0 * screen->devicePixelRatio();
    return 16.0 * scale > 16.0;
}

MainWindow::MainWindow(app::AppContext& app, const QString& settings_path,
                       MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), app_(app), options_(options), settings_(settings_path),
      bar_(app.line, app.prompt) {
    setObjectName(QStringLiteral("frm_main"));
    qApp->installEventFilter(this); // F12 in any of the program's windows
    // No close button in the title bar: the window closes through "退出", which saves.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::CustomizeWindowHint);

    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(6, 4, 6, 6);
    bar_widget_ = new LinkBarWidget(bar_, app_.ports, options_.advanced, central);
    settings_button_ = new QPushButton(tr("仪表设置"), bar_widget_);
    settings_button_->setObjectName(QStringLiteral("CurtButton2"));
    settings_button_->setToolTip(tr("读出和设置仪表的参数"));
    connect(settings_button_, &QPushButton::clicked, this,
            [this] { open_window(new params::ParameterWindow(app_, this)); });
    search_button_ = new QPushButton(tr("搜索仪表"), bar_widget_);
    search_button_->setObjectName(QStringLiteral("SearchMeters"));
    search_button_->setToolTip(
        tr("地址或波特率未知时：在所选串口上按各波特率和地址1～247查找仪表（只读取，不写入）"));
    connect(search_button_, &QPushButton::clicked, this, &MainWindow::search_meters);
    bar_widget_->append(search_button_);
    bar_widget_->append(settings_button_);
    root->addWidget(bar_widget_);
    measure_ = new measure::MeasureWindow(app_, options_.advanced, central);
    root->addWidget(measure_, 1);
    setCentralWidget(central);

    connect(&bar_, &LinkBar::changed, this, [this] {
        measure_->set_link_ready(bar_.read_buttons_enabled());
        show_state();
    });
    connect(measure_, &measure::MeasureWindow::state_changed, this, &MainWindow::show_state);
    connect(measure_, &measure::MeasureWindow::tool_requested, this, &MainWindow::open_tool);
    connect(measure_, &measure::MeasureWindow::monitor_requested, this,
            &MainWindow::show_traffic_monitor);
    connect(measure_, &measure::MeasureWindow::diagnostics_requested, this,
            &MainWindow::show_diagnostics);
    connect(measure_, &measure::MeasureWindow::polled, this, [this](bool ok, int row) {
        if (ok && diagnostics_) diagnostics_->take_poll(measure_->data().history, row);
    });
    connect(measure_, &measure::MeasureWindow::exit_requested, this, &QWidget::close);
    connect(&app_.line, &link::Line::exchange_failed, this, &MainWindow::tell_if_denied);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &MainWindow::place_press);
}

MainWindow::~MainWindow() {
    delete monitor_;
    delete diagnostics_;
}

void MainWindow::load() {
    bar_.fill_ports(app_.ports);
    settings_.load(bar_, app_.line, app_.preferences);
    loaded_ = true;
    // An empty caption would make the platform show the program's name instead.
    const QString title = app_.preferences.main_title();
    setWindowTitle(title.isEmpty() ? QStringLiteral(" ") : title);
    measure_->load();
    measure_->set_link_ready(bar_.read_buttons_enabled());
}

void MainWindow::set_prompt_open(bool open) {
    prompt_open_ = open;
    place_press();
}

void MainWindow::place_press() {
    bool diagnostics_in_front = false;
    for (const QWidget* w = QApplication::activeWindow(); w && diagnostics_; w = w->parentWidget())
        diagnostics_in_front = diagnostics_in_front || w == diagnostics_;
    frm_press().step_aside(prompt_open_ || diagnostics_in_front);
}

bool MainWindow::line_taken() const {
    return tool_ || search_ || (diagnostics_ && diagnostics_->busy());
}

void MainWindow::show_state() {
    // The measurement part tells its own state; this shows the button beside the link bar.
    settings_button_->setEnabled(bar_.read_buttons_enabled() && !line_taken() && measure_->idle());
    // A search tries the serial port's rates: not over the TCP link.
    search_button_->setEnabled(bar_.read_buttons_enabled() && !app_.line.settings().use_tcp &&
                               !line_taken() && measure_->idle());
    measure_->set_window_open(line_taken());
    // The diagnostics' read holds the meter's page: its release must reach the same meter.
    bar_widget_->setEnabled(!search_ && !(diagnostics_ && diagnostics_->busy()));
    if (diagnostics_)
        diagnostics_->set_line_free(bar_.read_buttons_enabled() && !line_taken() &&
                                    measure_->idle());
}

void MainWindow::open_tool(measure::MeasureWindow::Tool tool) {
    if (tool == measure::MeasureWindow::Tool::Harmonics)
        open_window(new harmonics::HarmonicsWindow(app_, this));
    else
        open_window(new records::RecordsWindow(app_, this));
}

bool MainWindow::open_window(QDialog* window) {
    if (!window) return false;
    if (line_taken() || !measure_->idle()) {
        delete window;
        return false;
    }
    tool_ = window;
    show_state();
    // Modal to this window only: the traffic monitor, a window of its own,
    // stays usable beside any of the others.
    window->setWindowModality(Qt::WindowModal);
    // Without a window manager (a bare X server) maximising does nothing; take the screen.
    if ((window->windowState() & Qt::WindowMaximized) && screen())
        window->setGeometry(screen()->availableGeometry());
    connect(window, &QDialog::finished, this, [this, window] {
        window->deleteLater();
        tool_ = nullptr;
        show_state();
    });
    window->open();
    return true;
}

void MainWindow::tell_if_denied(const link::LinkFault& fault) {
    if (denied_told_ || fault.port != link::PortError::Denied) return;
    denied_told_ = true;
    app_.prompt.message(tr("无权打开串口 %1。\n请将当前用户加入 dialout 组"
                           "（sudo usermod -aG dialout $USER），然后重新登录。")
                            .arg(fault.where));
}

void MainWindow::show_traffic_monitor() {
    if (!monitor_) {
        monitor_ = new TrafficWindow(app_); // a window of its own, not blocked by modals
        monitor_->setObjectName(QStringLiteral("traffic"));
    }
    monitor_->show();
    monitor_->raise();
    monitor_->activateWindow();
}

void MainWindow::search_meters() {
    if (!search_button_->isEnabled()) return;
    bus::ScanOptions options;
    const int chosen = app_.line.settings().baud;
    options.rates = {chosen};
    for (const QString& item : bar_.box(kBaudBox).items)
        if (const int rate = item.toInt(); rate > 0 && rate != chosen)
            options.rates.push_back(rate);
    auto* job = new bus::BusScan(app_, options);
    search_ = job;
    auto* dialog = new QProgressDialog(tr("正在搜索仪表……"), tr("停止"), 0, job->total(), this);
    dialog->setObjectName(QStringLiteral("search_progress"));
    dialog->setWindowTitle(tr("搜索仪表"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    connect(dialog, &QProgressDialog::canceled, job, &platform::Job::abort);
    connect(job, &bus::BusScan::progress, dialog, [dialog](int done, int, int rate, int address) {
        dialog->setValue(done);
        dialog->setLabelText(tr("正在搜索：%1 bit/s，地址 %2").arg(rate).arg(address));
    });
    // The first meter that answers is the one: the search ends there.
    connect(job, &bus::BusScan::found, job, &platform::Job::abort);
    connect(job, &platform::Job::finished, this, [this, job, dialog] {
        const bool stopped = dialog->wasCanceled();
        delete dialog; // before any message, which it would cover
        const std::vector<bus::FoundMeter> meters = job->meters();
        search_ = nullptr;
        if (!meters.empty()) {
            const bus::FoundMeter& m = meters.front();
            bar_.edit(kAddressBox, QString::number(m.address));
            const auto rate = bar_.box(kBaudBox).items.indexOf(QString::number(m.rate));
            bar_.select(kBaudBox, static_cast<int>(rate));
            app_.prompt.message(tr("找到仪表：地址 %1，%2 bit/s\n%3")
                                    .arg(m.address)
                                    .arg(m.rate)
                                    .arg(m.identification.trimmed()));
        } else if (!stopped) {
            app_.prompt.message(tr("未找到仪表：请检查接线和串口"));
        }
        show_state();
    });
    job->start();
    show_state();
}

void MainWindow::show_diagnostics() {
    if (!diagnostics_) {
        diagnostics_ = new diagnostics::DiagnosticsWindow(app_); // not blocked by modals
        connect(diagnostics_, &diagnostics::DiagnosticsWindow::busy_changed, this,
                &MainWindow::show_state);
        // It starts from the poll already shown, if any.
        if (const int row = measure_->last_good_row(); row > 0)
            diagnostics_->take_poll(measure_->data().history, row);
        show_state();
    }
    diagnostics_->show();
    diagnostics_->raise();
    diagnostics_->activateWindow();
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

void MainWindow::closeEvent(QCloseEvent* event) {
    // Every close saves, whichever way it came; what still runs is abandoned.
    if (!closed_) {
        measure_->stop();
        delete tool_;
        // The monitor is a window of its own: left open it would keep the
        // program (and its single-instance lock) alive with no main window.
        if (monitor_) monitor_->close();
        if (diagnostics_) diagnostics_->close();
        // Closed before it was loaded (the session ended during the start):
        // what it holds are defaults, not the operator's settings.
        if (loaded_)
            if (const auto saved = settings_.save(bar_, app_.line, app_.preferences); !saved)
                qWarning("settings not saved: %s", qPrintable(saved.error()));
        // The connection closes once the jobs have wound down (a harmonics
        // acquisition releases the meter's page on its way out).
        link::TcpLink& tcp = app_.line.tcp();
        if (app_.jobs.running() == 0)
            tcp.close();
        else
            connect(&app_.jobs, &platform::Jobs::all_done, &tcp, &link::TcpLink::close,
                    Qt::SingleShotConnection);
        closed_ = true;
    }
    event->accept();
}

} // namespace dpm::shell
