/*
 * Shows one line of text in a window that grows from a dot at the centre of the screen and hides
 * again on a click or a timer. set_message(), enable_button() and start_close_timer() go through
 * open_if_closed(), which resets text, button and timer and lets win_init() place the window.
 * Button and timer share one way out, unload(), which ends with closed(). open_ and aside_ are
 * independent: a dialog kept aside can still be opened, updated and timed out while nothing is on
 * the screen.
 */
#include "ui/progress_dialog.h"

#include "ui/window_shape.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace dpm::ui {

ProgressDialog::ProgressDialog(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      animation_(new QPropertyAnimation(this, "geometry", this)) {
    setObjectName(QStringLiteral("frm_press"));
    // A report every second during periodic polling must not take the keyboard away.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kSize);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("Picture1"));
    panel_->setAutoFillBackground(true);
    QPalette p = panel_->palette();
    p.setColor(QPalette::Window, QColor(255, 192, 128));
    panel_->setPalette(p);
    // A style sheet on the panel replaces its palette: the colour goes in the sheet.
    panel_->setStyleSheet(QStringLiteral(
        "#Picture1 { background: rgb(255,192,128); border: 1px solid rgb(128,128,128); }"
        "#Label2 { color: rgb(0,0,192); background: transparent; border: none; }"));

    label_ = new QLabel(tr("通讯"), panel_);
    label_->setObjectName(QStringLiteral("Label2"));
    label_->setAlignment(Qt::AlignCenter);
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSizeF(20.25);
    font.setBold(true);
    font.setItalic(true);
    label_->setFont(font);
    QPalette lp = label_->palette();
    lp.setColor(QPalette::WindowText, QColor(0, 0, 192));
    label_->setPalette(lp);

    button_ = new QPushButton(tr("确定"), panel_);
    button_->setObjectName(QStringLiteral("Command1"));
    button_->setStyleSheet(QStringLiteral("background: white; padding: 2px 18px;"));
    button_->setFocusPolicy(Qt::NoFocus);
    connect(button_, &QPushButton::clicked, this, &ProgressDialog::unload);

    auto* col = new QVBoxLayout(panel_);
    col->setContentsMargins(8, 4, 8, 6);
    col->setSpacing(2);
    col->addWidget(label_, 1);
    col->addWidget(button_, 0, Qt::AlignHCenter);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(panel_);
    panel_->hide();

    timer_.setInterval(1000);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ProgressDialog::unload);

    animation_->setDuration(kAnimationMs);
    // Reached only when the growth runs to its end, since stop() does not emit finished(). The
    // size limits that win_init() loosened are fixed again before the mask is cut from the final
    // size.
    connect(animation_, &QPropertyAnimation::finished, this, [this] {
        setFixedSize(kSize);
        cut_corners(this);
        panel_->show();
    });
}

QString ProgressDialog::message() const {
    return label_->text();
}

void ProgressDialog::set_message(const QString& text) {
    // Opening puts the default text in the label, so it has to come before the caller's text is
    // set.
    open_if_closed();
    label_->setText(text);
}

void ProgressDialog::enable_button() {
    open_if_closed();
    button_->setEnabled(true);
}

void ProgressDialog::start_close_timer() {
    open_if_closed();
    // A running timer keeps its first due time: the dialog closes about one
    // second after the first report, not after the last.
    if (!timer_.isActive()) timer_.start();
}

void ProgressDialog::open_if_closed() {
    if (open_) return;
    open_ = true;
    label_->setText(tr("通讯"));
    button_->setEnabled(true);
    timer_.stop();
    win_init();
}

void ProgressDialog::win_init() {
    // Centred on the screen, on top, growing from the centre.
    const QScreen* screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // Without a screen the area is the dialog's own size at the origin. On an area of 1920 x 1040
    // at the origin the centre is (959, 519), so the target's top left corner is (654, 472) and
    // the growth starts as 2 x 2 pixels at (959, 519).
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kSize);
    QRect target(QPoint(0, 0), kSize);
    target.moveCenter(area.center());
    if (aside_) { // opened while a prompt is up: in place, shown when it closes
        animation_->stop();
        setGeometry(target);
        setFixedSize(kSize);
        cut_corners(this);
        panel_->show();
        return;
    }
    QRect start(QPoint(0, 0), QSize(2, 2));
    start.moveCenter(target.center());
    // The fixed size of the last opening would stretch the 2 x 2 start to full size, and its mask
    // would clip the growing window, so both are lifted before the geometry is set.
    setMinimumSize(1, 1);
    setMaximumSize(kSize);
    clearMask();
    panel_->hide();
    setGeometry(start);
    show();
    raise();
    animation_->stop();
    animation_->setStartValue(start);
    animation_->setEndValue(target);
    animation_->start();
}

void ProgressDialog::step_aside(bool aside) {
    if (aside_ == aside) return;
    aside_ = aside;
    if (aside) {
        // Stopping halfway emits no finished(), so the steps of its handler are repeated here with
        // the end geometry; otherwise the dialog would come back small and without its panel.
        if (animation_->state() == QAbstractAnimation::Running) {
            animation_->stop();
            setGeometry(animation_->endValue().toRect());
            setFixedSize(kSize);
            cut_corners(this);
            panel_->show();
        }
        hide();
    } else if (open_) {
        show();
        raise();
    }
}

// The guard gives one closed() for each opening, also when a click and the timer both ask for the
// end.
void ProgressDialog::unload() {
    if (!open_) return;
    open_ = false;
    timer_.stop();
    animation_->stop();
    hide();
    emit closed();
}

} // namespace dpm::ui
