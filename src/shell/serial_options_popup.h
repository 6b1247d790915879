#pragma once
// The serial adapter's options as the operator sets them, in a panel that
// drops down from the link bar's "串口选项" button (the advanced view): the
// kernel's RS-485 mode with its delays before and after sending, and the
// low-latency mode of USB adapters. It shows the LinkBar's state and
// forwards what the operator changes to it.

#include "shell/link_bar.h"

#include <QFrame>

class QCheckBox;
class QSpinBox;

namespace dpm::shell {

class SerialOptionsPopup : public QFrame {
    Q_OBJECT
public:
    SerialOptionsPopup(LinkBar& bar, QWidget* parent);

    // Shows the bar's state again.
    void refresh();
    // Drops down below `anchor`, within its screen.
    void show_below(QWidget* anchor);
    // What the button says: the options that are on, or "串口选项".
    static QString caption(const LinkBar& bar);

private:
    void forward_rs485();

    LinkBar& bar_;
    QCheckBox* rs485_ = nullptr;
    QSpinBox* before_ = nullptr;
    QSpinBox* after_ = nullptr;
    QCheckBox* low_latency_ = nullptr;
};

} // namespace dpm::shell
