#include "shell/traffic_window.h"

#include "app/app_context.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace dpm::shell {

TrafficWindow::TrafficWindow(app::AppContext& app, QWidget* parent)
    : QDialog(parent), app_(app), monitor_(app.traffic, app.prompt, app.clock) {
    setWindowTitle(QStringLiteral("通讯监视"));
    setWindowFlags(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 520);

    statistics_ = new QLabel(this);
    statistics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setMaximumBlockCount(static_cast<int>(app.traffic.capacity()));
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    pause_ = new QPushButton(QStringLiteral("暂停"), this);
    pause_->setCheckable(true);
    pause_->setToolTip(QStringLiteral("暂停显示；记录照常进行"));
    errors_only_ = new QCheckBox(QStringLiteral("只看错误"), this);
    auto* clear = new QPushButton(QStringLiteral("清除"), this);
    auto* copy = new QPushButton(QStringLiteral("复制"), this);
    auto* save = new QPushButton(QStringLiteral("保存…"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);

    auto* buttons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{pause_, errors_only_, clear, copy, save})
        buttons->addWidget(w);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(statistics_);
    layout->addWidget(text_, 1);
    layout->addLayout(buttons);

    connect(pause_, &QPushButton::toggled, &monitor_, &TrafficMonitor::set_paused);
    connect(errors_only_, &QCheckBox::toggled, &monitor_, &TrafficMonitor::set_errors_only);
    connect(clear, &QPushButton::clicked, &monitor_, &TrafficMonitor::clear);
    connect(copy, &QPushButton::clicked, this, [this] {
        QString selected = text_->textCursor().selectedText();
        QApplication::clipboard()->setText(
            selected.isEmpty() ? text_->toPlainText()
                               : selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    });
    connect(save, &QPushButton::clicked, this,
            [this] { monitor_.save(app_.preferences.export_folder()); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(&monitor_, &TrafficMonitor::line_added, text_, &QPlainTextEdit::appendPlainText);
    connect(&monitor_, &TrafficMonitor::reset, this, &TrafficWindow::show_all);
    // Twice a second, not per frame: the last minute's figures walk the ring.
    auto* tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this, &TrafficWindow::show_statistics);
    tick->start(500);
    show_all();
}

void TrafficWindow::show_all() {
    text_->setPlainText(monitor_.lines().join(QLatin1Char('\n')));
    // The newest frame in view, each line from its start.
    text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
    text_->horizontalScrollBar()->setValue(0);
    show_statistics();
}

void TrafficWindow::show_statistics() {
    statistics_->setText(monitor_.statistics());
}

} // namespace dpm::shell
