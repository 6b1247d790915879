/*
 * Shows the link bar's RS-485 and low-latency state in four controls and sends the operator's
 * changes back to the bar. The bar owns the state: a control's signal only calls a setter on it,
 * and the bar's `changed` signal runs `refresh`, which fills the controls again. The signals of
 * the controls are blocked during that, so the round ends there. The two delays and the RS-485
 * check box travel together as one optional mode, where no value means off.
 */
#include "shell/serial_options_popup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>

#include <algorithm>

namespace dpm::shell {

namespace {
QSpinBox* delay_box(const QString& name, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, link::Rs485Mode::kLastDelayMs);
    box->setSuffix(QStringLiteral(" ms"));
    // Typed digits count once the box is left or Enter pressed, not on the way.
    box->setKeyboardTracking(false);
    return box;
}
} // namespace

SerialOptionsPopup::SerialOptionsPopup(LinkBar& bar, QWidget* parent)
    : QFrame(parent, Qt::Popup), bar_(bar) {
    setObjectName(QStringLiteral("serial_options_popup"));
    setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 8, 10, 8);

    rs485_ = new QCheckBox(tr("RS-485模式（发送时由RTS打开收发器）"), this);
    rs485_->setObjectName(QStringLiteral("rs485"));
    rs485_->setToolTip(
        tr("串口芯片直接接RS-485收发器时勾选：由系统在发送时拉高RTS打开发送器，发完即放开。\n"
           "USB转RS-485转换器自行切换方向，不需要勾选。"));
    before_ = delay_box(QStringLiteral("rs485_before"), this);
    after_ = delay_box(QStringLiteral("rs485_after"), this);
    before_->setToolTip(tr("打开发送器后等待多久再发第一个字节"));
    after_->setToolTip(tr("最后一个字节发完后发送器再保持多久"));
    auto* before_label = new QLabel(tr("发送前延时："), this);
    auto* after_label = new QLabel(tr("发送后延时："), this);
    before_label->setBuddy(before_);
    after_label->setBuddy(after_);
    low_latency_ = new QCheckBox(tr("低延迟模式（USB转串口）"), this);
    low_latency_->setObjectName(QStringLiteral("low_latency"));
    low_latency_->setToolTip(
        tr("许多USB转串口转换器把收到的字节攒至16 ms才交给程序；低延迟模式让回复立即到达。"));

    grid->addWidget(rs485_, 0, 0, 1, 4);
    grid->addWidget(before_label, 1, 0);
    grid->addWidget(before_, 1, 1);
    grid->addWidget(after_label, 1, 2);
    grid->addWidget(after_, 1, 3);
    grid->addWidget(low_latency_, 2, 0, 1, 4);

    // The bar is the context object, so these connections end with it; they also end with the
    // popup, whose children the senders are.
    connect(rs485_, &QCheckBox::toggled, &bar_, [this] { forward_rs485(); });
    connect(before_, &QSpinBox::valueChanged, &bar_, [this] { forward_rs485(); });
    connect(after_, &QSpinBox::valueChanged, &bar_, [this] { forward_rs485(); });
    connect(low_latency_, &QCheckBox::toggled, &bar_,
            [this](bool on) { bar_.set_low_latency(on); });
    connect(&bar_, &LinkBar::changed, this, &SerialOptionsPopup::refresh);
    refresh();
}

// All three RS-485 controls end here, since the bar takes the mode whole: changing one delay sends
// the other again as its box shows it.
void SerialOptionsPopup::forward_rs485() {
    bar_.set_rs485(rs485_->isChecked() ? link::Rs485Mode::from(before_->value(), after_->value())
                                       : std::nullopt);
}

void SerialOptionsPopup::refresh() {
    const auto mode = bar_.rs485();
    // Unblocked, checking the box would call `forward_rs485` before the delays are filled in. With
    // 5 and 10 ms in the bar and 0 in both boxes, the bar would be handed 0 and 0.
    const QSignalBlocker b1(rs485_), b2(before_), b3(after_), b4(low_latency_);
    rs485_->setChecked(mode.has_value());
    // The delays stay in their boxes while the mode is off, for the next time.
    if (mode) {
        before_->setValue(mode->delay_before_ms());
        after_->setValue(mode->delay_after_ms());
    }
    before_->setEnabled(mode.has_value());
    after_->setEnabled(mode.has_value());
    low_latency_->setChecked(bar_.low_latency());
}

void SerialOptionsPopup::show_below(QWidget* anchor) {
    // The clamp below needs the final width, so the layout is settled first.
    adjustSize();
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        // On a screen spanning x 0 to 1919, a popup 400 wide starts at 1519 at most. The inner max
        // keeps the upper bound from falling below the lower one, which std::clamp forbids; a
        // popup wider than the screen starts at its left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
    }
    move(at);
    show();
}

QString SerialOptionsPopup::caption(const LinkBar& bar) {
    QStringList on;
    if (bar.rs485()) on << QStringLiteral("RS-485");
    if (bar.low_latency()) on << tr("低延迟");
    return on.isEmpty() ? tr("串口选项") : on.join(QStringLiteral(" · "));
}

} // namespace dpm::shell
