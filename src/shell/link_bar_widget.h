#pragma once
// The link bar as the operator sees it: address, port and baud boxes, the
// serial/TCP choice with host and port, the connect button and, in the
// advanced view, the serial adapter's options, the TCP link's framing and the
// extra gap between frames. It shows the state of a LinkBar and forwards
// what the operator does to it.

#include "shell/link_bar.h"

#include <QFrame>

#include <array>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace dpm::shell {

class SerialOptionsPopup;

class LinkBarWidget : public QFrame {
    Q_OBJECT
public:
    // `advanced` shows the TCP choice and the gap.
    LinkBarWidget(LinkBar& bar, const link::PortDirectory& ports, bool advanced,
                  QWidget* parent = nullptr);

    // Puts a control at the right end of the bar.
    void append(QWidget* widget);
    // Shows the bar's state again.
    void refresh();

    QComboBox* combo(int box) const { return combos_[static_cast<std::size_t>(box)]; }

private:
    // The bar's connect caption in the interface language.
    QString connect_text() const;

    LinkBar& bar_;
    const link::PortDirectory& ports_;
    QHBoxLayout* row_ = nullptr;
    std::array<QComboBox*, 3> combos_{};
    QStackedWidget* panels_ = nullptr;
    QRadioButton* serial_option_ = nullptr;
    QRadioButton* tcp_option_ = nullptr;
    QLineEdit* ip_ = nullptr;
    QLineEdit* tcp_port_ = nullptr;
    QComboBox* protocol_ = nullptr; // with the TCP address: RTU over TCP or Modbus TCP
    QPushButton* connect_ = nullptr;
    QPushButton* serial_options_ = nullptr;
    SerialOptionsPopup* serial_popup_ = nullptr;
    QSpinBox* gap_ = nullptr;
    QLabel* device_ = nullptr; // the device behind the selected COM name
};

} // namespace dpm::shell
