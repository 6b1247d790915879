/*
 * Builds the link bar's controls once and from then on mirrors the LinkBar behind them. What the
 * operator does goes to the bar, the bar changes its state and emits changed(), and refresh
 * rewrites the controls from that state. To keep this from running in a circle, what refresh sets
 * must not come back as the operator's input: the controls are connected through signals that
 * report user actions alone, or refresh blocks the signal, or it writes only where the value
 * differs.
 */
#include "shell/link_bar_widget.h"

#include "app/endpoint.h"
#include "app/frame_gap.h"
#include "shell/serial_options_popup.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

namespace dpm::shell {

// `advanced` decides just the visibility of the adapter options, the gap and the TCP choice. The
// controls are built and connected either way, so refresh can set them without asking.
LinkBarWidget::LinkBarWidget(LinkBar& bar, const link::PortDirectory& ports, bool advanced,
                             QWidget* parent)
    : QFrame(parent), bar_(bar), ports_(ports) {
    setFrameShape(QFrame::StyledPanel);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(8, 4, 8, 4);
    // The texts are marked here and looked up further down with QCoreApplication::translate. Both
    // must name the same context, or the lookup misses and the Chinese text is shown.
    const char* labels[] = {QT_TRANSLATE_NOOP("dpm::shell", "地址："),
                            QT_TRANSLATE_NOOP("dpm::shell", "通讯端口："),
                            QT_TRANSLATE_NOOP("dpm::shell", "波特率：")};
    // The controls forward to the bar in its own lifetime: while the window
    // goes, a box that loses focus finishes its edit after the bar is gone.
    for (int i = 0; i < 3; ++i) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("Combo1_%1").arg(i));
        combo->setEditable(true);
        // Otherwise pressing Enter on a typed text would add it to the list, whose entries come
        // from the bar.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumWidth(i == 0 ? 60 : 110);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combos_[static_cast<std::size_t>(i)] = combo;
        // activated reports a choice by the operator and stays silent when refresh sets the index,
        // so no loop arises.
        connect(combo, &QComboBox::activated, &bar_,
                [this, i](int index) { bar_.select(i, index); });
        // editingFinished also comes when the box merely loses focus. The comparison keeps an
        // unchanged text from being applied again and setting the line's settings anew.
        connect(combo->lineEdit(), &QLineEdit::editingFinished, &bar_, [this, i, combo] {
            if (combo->currentText() != bar_.box(i).text) bar_.edit(i, combo->currentText());
        });
    }
    // The address stands in the row itself and not in a panel, because it applies to the serial
    // and the TCP link.
    row_->addWidget(new QLabel(QCoreApplication::translate("dpm::shell", labels[0]), this));
    row_->addWidget(combos_[0]);
    combos_[kAddressBox]->setToolTip(tr("仪表的通讯地址"));
    combos_[kBaudBox]->setToolTip(tr("与仪表设置相同的波特率"));
    row_->addSpacing(16);

    panels_ = new QStackedWidget(this);
    auto* serial_panel = new QWidget(panels_);
    serial_panel->setObjectName(QStringLiteral("Picture1_1"));
    auto* sp = new QHBoxLayout(serial_panel);
    sp->setContentsMargins(0, 0, 0, 0);
    sp->addWidget(new QLabel(QCoreApplication::translate("dpm::shell", labels[1]), serial_panel));
    // The port and baud boxes were created as children of the frame; adding them to this layout
    // moves them into the serial panel, so they disappear with it when TCP is chosen.
    sp->addWidget(combos_[1]);
    device_ = new QLabel(serial_panel);
    device_->setObjectName(QStringLiteral("port_device"));
    device_->setForegroundRole(QPalette::PlaceholderText);
    sp->addWidget(device_);
    sp->addSpacing(16);
    sp->addWidget(new QLabel(QCoreApplication::translate("dpm::shell", labels[2]), serial_panel));
    sp->addWidget(combos_[2]);
    // RS-485 and USB adapter modes: for the site engineer, not every operator.
    serial_options_ = new QPushButton(serial_panel);
    serial_options_->setObjectName(QStringLiteral("serial_options"));
    serial_options_->setToolTip(tr("RS-485模式与USB转串口低延迟模式"));
    serial_options_->setVisible(advanced);
    serial_popup_ = new SerialOptionsPopup(bar_, this);
    connect(serial_options_, &QPushButton::clicked, serial_popup_,
            [this] { serial_popup_->show_below(serial_options_); });
    sp->addSpacing(8);
    sp->addWidget(serial_options_);
    auto* tcp_panel = new QWidget(panels_);
    tcp_panel->setObjectName(QStringLiteral("Picture1_2"));
    auto* tp = new QHBoxLayout(tcp_panel);
    tp->setContentsMargins(0, 0, 0, 0);
    ip_ = new QLineEdit(bar_.ip_text(), tcp_panel);
    ip_->setObjectName(QStringLiteral("Text2_0"));
    tcp_port_ = new QLineEdit(bar_.port_text(), tcp_panel);
    tcp_port_->setObjectName(QStringLiteral("Text2_1"));
    tcp_port_->setMaximumWidth(70);
    tp->addWidget(new QLabel(tr("IP："), tcp_panel));
    tp->addWidget(ip_);
    tp->addWidget(new QLabel(tr("Port："), tcp_panel));
    tp->addWidget(tcp_port_);
    // How the gateway is set up: with the address and port, the TCP settings
    // a failure's advice points to.
    protocol_ = new QComboBox(tcp_panel);
    protocol_->setObjectName(QStringLiteral("tcp_protocol"));
    for (const auto p : {link::TcpProtocol::RtuOverTcp, link::TcpProtocol::ModbusTcp})
        protocol_->addItem(app::protocol_label(p), static_cast<int>(p));
    protocol_->setToolTip(
        tr("网关的工作模式：RTU over TCP 原样转发RTU帧（常用端口30000），\n"
           "Modbus TCP 由网关转换为带MBAP报头、无校验的帧（常用端口502）。须与网关的设置相同。"));
    // The framing travels as the item's data, not as its position, so the entries may be reordered
    // freely. refresh goes the other way with findData.
    connect(protocol_, &QComboBox::activated, &bar_, [this](int index) {
        bar_.choose_protocol(static_cast<link::TcpProtocol>(protocol_->itemData(index).toInt()));
    });
    tp->addWidget(protocol_);
    // The order fixes the page numbers that refresh uses: 0 for the serial panel, 1 for the TCP
    // panel.
    panels_->addWidget(serial_panel);
    panels_->addWidget(tcp_panel);
    // Keeps the panels from growing beyond their size hint; spare width goes to the stretch at the
    // end of the row.
    panels_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    row_->addWidget(panels_);

    // For both links: a slow meter on a serial line, or a gateway that needs
    // a pause between a reply and the next request. Sites rarely need it.
    auto* gap_label = new QLabel(tr("附加间隔："), this);
    gap_ = new QSpinBox(this);
    gap_->setObjectName(QStringLiteral("frame_gap"));
    gap_->setRange(0, app::kGapLastMs);
    gap_->setSingleStep(10);
    gap_->setSuffix(QStringLiteral(" ms"));
    // Typed digits count once the box is left or Enter pressed, not on the way.
    gap_->setKeyboardTracking(false);
    gap_->setToolTip(
        tr("每次发送请求前，在线路本身的帧间静默（3.5个字符）之外再等待的时间，0为不加。\n"
           "仪表或网关来不及接连应答时调大；经网口时即收到应答后到发出下一个请求的间隔。"));
    gap_label->setToolTip(gap_->toolTip());
    gap_label->setBuddy(gap_);
    gap_label->setVisible(advanced);
    gap_->setVisible(advanced);
    row_->addSpacing(16);
    row_->addWidget(gap_label);
    row_->addWidget(gap_);
    // valueChanged reports setValue as well as typing, which is why refresh blocks this box's
    // signals.
    connect(gap_, &QSpinBox::valueChanged, &bar_, [this](int ms) { bar_.set_gap_ms(ms); });
    // Taken over at each keystroke, so a click on the connect button finds the current text in the
    // bar. The bar's two setters emit no changed(), so typing does not set off a refresh.
    connect(ip_, &QLineEdit::textChanged, &bar_, [this](const QString& t) { bar_.set_ip_text(t); });
    connect(tcp_port_, &QLineEdit::textChanged, &bar_,
            [this](const QString& t) { bar_.set_port_text(t); });

    serial_option_ = new QRadioButton(tr("串口"), this);
    serial_option_->setObjectName(QStringLiteral("Option1_0"));
    serial_option_->setChecked(true);
    tcp_option_ = new QRadioButton(tr("网口"), this);
    tcp_option_->setObjectName(QStringLiteral("Option1_1"));
    tcp_option_->setVisible(advanced);
    // clicked and not toggled: toggled also fires for the button being switched off, so picking
    // TCP would call choose_serial too.
    connect(serial_option_, &QRadioButton::clicked, &bar_, [this] { bar_.choose_serial(); });
    connect(tcp_option_, &QRadioButton::clicked, &bar_, [this] { bar_.choose_tcp(); });
    row_->addSpacing(16);
    row_->addWidget(serial_option_);
    row_->addWidget(tcp_option_);
    connect_ = new QPushButton(connect_text(), this);
    connect_->setObjectName(QStringLiteral("btnconect"));
    connect(connect_, &QPushButton::clicked, &bar_, [this] { bar_.connect_clicked(); });
    row_->addWidget(connect_);
    row_->addStretch();
    connect(&bar_, &LinkBar::changed, this, &LinkBarWidget::refresh);
    // The first fill is done by hand, as no changed() has reached the widget yet. The box entries
    // and the caption of the serial options button come from here.
    refresh();
}

// The bar's caption is the Chinese source text and serves as the key of the lookup; without a
// translation it comes back unchanged. The context must match the one the caption is marked with
// in the bar.
QString LinkBarWidget::connect_text() const {
    return QCoreApplication::translate("dpm::shell", bar_.connect_caption().toUtf8().constData());
}

// Goes behind the stretch that ends the constructor's row, so added widgets gather at the far end
// in the order of the calls. The layout makes the widget a child of this frame, which then owns
// it.
void LinkBarWidget::append(QWidget* widget) {
    row_->addWidget(widget);
}

// Safe to repeat at any time while the bar lives: it reads the bar's state and writes nothing
// back.
void LinkBarWidget::refresh() {
    for (int i = 0; i < 3; ++i) {
        QComboBox* c = combos_[static_cast<std::size_t>(i)];
        const ComboState& s = bar_.box(i);
        // Clearing and refilling the list emits index and text changes the operator did not make;
        // the blocker holds them back until the end of this pass.
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(s.items);
        // Which device each COM name stands for. Set before the text: a
        // change to the current item's data puts the item's text back in the box.
        if (i == kPortBox)
            for (int k = 0; k < c->count(); ++k)
                if (const auto n = LinkBar::port_number(c->itemText(k)))
                    c->setItemData(k, ports_.describe(*n), Qt::ToolTipRole);
        // A typed text that is no entry selects none.
        c->setCurrentIndex(s.selected);
        // Comes after the index, which overwrites the text field. For address 17 with the entries
        // 1 to 6, index -1 empties the field and this line puts 17 in.
        c->setEditText(s.text);
    }
    QComboBox* port_box = combos_[kPortBox];
    // A text without a port number leaves the device label empty and the tooltip at its general
    // wording.
    const auto selected = LinkBar::port_number(bar_.box(kPortBox).text);
    const QString device = selected ? ports_.describe(*selected) : QString();
    device_->setText(device);
    port_box->setToolTip(device.isEmpty() ? tr("串口号") : device);
    // The TCP address as the settings file gave it (typing keeps them equal).
    if (ip_->text() != bar_.ip_text()) ip_->setText(bar_.ip_text());
    if (tcp_port_->text() != bar_.port_text()) tcp_port_->setText(bar_.port_text());
    if (gap_->value() != bar_.gap_ms()) {
        // Unblocked, setValue would pass the value back through set_gap_ms, whose changed() would
        // start a second refresh inside this one.
        const QSignalBlocker block(gap_);
        gap_->setValue(bar_.gap_ms());
    }
    panels_->setCurrentIndex(bar_.tcp_chosen() ? 1 : 0);
    // Needs no blocker, as activated is not emitted for an index set by code.
    protocol_->setCurrentIndex(protocol_->findData(static_cast<int>(bar_.tcp_protocol())));
    serial_options_->setText(SerialOptionsPopup::caption(bar_));
    connect_->setVisible(bar_.tcp_chosen());
    connect_->setText(connect_text());
    // The bar disables both choices while connected; the operator has to disconnect before
    // changing the link.
    serial_option_->setEnabled(bar_.link_options_enabled());
    tcp_option_->setEnabled(bar_.link_options_enabled());
}

} // namespace dpm::shell
