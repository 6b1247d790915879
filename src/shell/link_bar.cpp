/*
 * Holds the state behind the link bar and carries the operator's changes into the line's settings.
 * A box change first updates the box through put_selection or put_text, then apply writes it to
 * the settings, and changed() tells the view to redraw; the show_ methods leave out apply.
 * Settings are changed by copying them, altering the copy and setting it back whole, so fields a
 * method does not handle keep their values. The TCP side follows the socket: connect_clicked
 * starts a connection, and the caption and the read buttons change once on_connected, on_closed or
 * on_error reports the outcome.
 */
#include "shell/link_bar.h"

#include "app/endpoint.h"
#include "app/frame_gap.h"
#include "link/tcp_link.h"
#include "platform/number_format.h"
#include "platform/prompt.h"

namespace dpm::shell {

using platform::leading_number;
using platform::round_even;

// `line` and `prompt` are kept by reference and must outlive the bar; the TCP link is the line's
// own.
LinkBar::LinkBar(link::Line& line, platform::Prompt& prompt, QObject* parent)
    : QObject(parent), line_(line), tcp_(line.tcp()), prompt_(prompt),
      notices_([this](const QStringList& texts) { prompt_.message(texts.join(u'\n')); }) {
    boxes_[kAddressBox] = {{"1", "2", "3", "4", "5", "6"}, QStringLiteral("1"), -1};
    boxes_[kPortBox] = {{"1", "2", "3", "4", "5", "6"}, QStringLiteral("COM1"), -1};
    boxes_[kBaudBox] = {{"9600", "19200", "38400", "57600", "115200"}, QStringLiteral("38400"), -1};
    connect(&tcp_, &link::TcpLink::connected, this, &LinkBar::on_connected);
    connect(&tcp_, &link::TcpLink::closed, this, &LinkBar::on_closed);
    connect(&tcp_, &link::TcpLink::error, this, &LinkBar::on_error);
}

// Skips three characters without checking what they are: "COM12" gives 12, while the default
// entries "1" to "6" leave nothing to read and give no number.
std::optional<int> LinkBar::port_number(const QString& text) {
    bool found = false;
    const double n = leading_number(text.mid(3), &found);
    if (!found) return std::nullopt;
    return round_even(n);
}

// Static because advice_ is given its bare address as a function, with no bar to call it on.
QString LinkBar::gateway_reason(link::TcpProtocol wanted) {
    return wanted == link::TcpProtocol::ModbusTcp
               ? tr("网关似为Modbus TCP模式：请在网口设置中选择Modbus TCP")
               : tr("网关似为RTU over TCP（透传）模式：请在网口设置中选择RTU over TCP");
}

// Returns the names with a comma after each, such as "COM3,COM7,", or an empty string without
// ports. The box's text and the line's settings stay as they are, so the text may name a port that
// is not in the new list.
QString LinkBar::fill_ports(const link::PortDirectory& ports) {
    QStringList names;
    for (const auto& e : ports.entries())
        names << e.name();
    if (!names.isEmpty()) {
        boxes_[kPortBox].items = names;
        // An index into the old list would point at some other port in the new one.
        boxes_[kPortBox].selected = -1;
    }
    emit changed();
    return names.isEmpty() ? QString() : names.join(QLatin1Char(',')) + QLatin1Char(',');
}

// `box` tells which box changed, yet the port is read on each call. A refused address therefore
// does not stop the rest: the settings are still set, with the old address in them.
void LinkBar::apply(int box) {
    link::LinkSettings s = line_.settings();
    const auto number = [this](int b) {
        return round_even(leading_number(boxes_[static_cast<std::size_t>(b)].text));
    };
    if (box == kAddressBox) {
        // 0 would reach every meter on the line, 248 and above none: the
        // address stays as it was and the box shows it again.
        if (const auto address = link::DeviceAddress::from(number(kAddressBox))) {
            s.address = *address;
        } else {
            // put_text and not edit, which would call apply again from within itself. The restored
            // text reaches the view with the changed() that select and edit emit after apply.
            put_text(kAddressBox, QString::number(s.address.value()));
            prompt_.message(link::address_rule());
        }
    } else if (box == kBaudBox) {
        s.baud = number(kBaudBox);
    }
    // The port box gives its number only from "COMn"; a text without one
    // leaves the port as it was.
    if (auto n = port_number(boxes_[kPortBox].text)) s.com_port = *n;
    line_.set_settings(s);
}

// Returns false with the box untouched for an index outside the list, -1 included.
bool LinkBar::put_selection(int box, int index) {
    auto& b = boxes_[static_cast<std::size_t>(box)];
    if (index < 0 || index >= b.items.size()) return false;
    b.selected = index;
    b.text = b.items[index];
    return true;
}

// A text that is no entry is kept with selected at -1: with the items 1 to 6, "3" selects index 2
// and "17" selects none.
void LinkBar::put_text(int box, const QString& text) {
    auto& b = boxes_[static_cast<std::size_t>(box)];
    b.text = text;
    b.selected = static_cast<int>(b.items.indexOf(text));
}

void LinkBar::select(int box, int index) {
    if (!put_selection(box, index)) return;
    apply(box);
    emit changed();
}

void LinkBar::edit(int box, const QString& text) {
    put_text(box, text);
    apply(box);
    emit changed();
}

void LinkBar::show_text(int box, const QString& text) {
    put_text(box, text);
    emit changed();
}

bool LinkBar::show_selection(int box, int index) {
    if (!put_selection(box, index)) return false;
    emit changed();
    return true;
}

bool LinkBar::set_gap_ms(int ms) {
    const auto gap = app::gap_from(ms);
    if (!gap) return false;
    link::LinkSettings s = line_.settings();
    s.gap_ms = *gap;
    line_.set_settings(s);
    emit changed();
    return true;
}

void LinkBar::choose_protocol(link::TcpProtocol protocol) {
    link::LinkSettings s = line_.settings();
    if (s.tcp_protocol == protocol) return;
    // Needed below, where s already holds the new framing: going from RTU over TCP to Modbus TCP,
    // a port text of 30000 turns into 502, while 4001 stays.
    const link::TcpProtocol before = s.tcp_protocol;
    s.tcp_protocol = protocol;
    line_.set_settings(s);
    // A port the operator chose stays; the one the bar (or the gateway's
    // manual) gave for the other framing is no more the likely one. A live
    // connection keeps its port: the box says where it is connected.
    if (!tcp_.is_connected() && tcp_port_.trimmed() == QString::number(app::usual_port(before)))
        tcp_port_ = QString::number(app::usual_port(protocol));
    emit changed();
}

void LinkBar::set_rs485(std::optional<link::Rs485Mode> mode) {
    link::LinkSettings s = line_.settings();
    s.rs485 = mode;
    line_.set_settings(s);
    emit changed();
}

void LinkBar::set_low_latency(bool on) {
    link::LinkSettings s = line_.settings();
    s.low_latency = on;
    line_.set_settings(s);
    emit changed();
}

void LinkBar::choose_serial() {
    choose_link(false);
}
void LinkBar::choose_tcp() {
    choose_link(true);
}

// Closes the connection for either choice, so the newly chosen link starts out unconnected and the
// caption offers to connect.
void LinkBar::choose_link(bool tcp) {
    tcp_.close();
    connect_caption_ = QStringLiteral(QT_TRANSLATE_NOOP("dpm::shell", "连接"));
    link::LinkSettings s = line_.settings();
    s.use_tcp = tcp;
    line_.set_settings(s);
    // Set after close(), so that on_closed, should it run during the closing, cannot leave the
    // serial link's read buttons disabled.
    read_enabled_ = !tcp; // the TCP link reads once connected
    emit changed();
}

// The caption decides between connecting and disconnecting. It changes in on_connected, so a click
// while an attempt is still pending takes the connecting branch again.
void LinkBar::connect_clicked() {
    if (connect_caption_ != QStringLiteral("断开")) {
        const auto gateway = app::tcp_endpoint(ip_, tcp_port_);
        // A click that does nothing leaves the operator guessing: say what is wrong.
        if (!gateway) {
            // Also drops an attempt still pending from an earlier click, which would otherwise go
            // on with the values entered before.
            tcp_.close();
            switch (gateway.error()) {
            case app::EndpointError::EmptyHost:
                prompt_.message(tr("请输入IP地址！"));
                break;
            case app::EndpointError::BadHost:
                prompt_.message(tr("IP地址中不能有空格！"));
                break;
            // The remaining errors are told as a wrong port; a new kind of EndpointError needs its
            // own case above.
            default:
                prompt_.message(tr("端口号应为1到65535之间的数字！"));
                break;
            }
            return;
        }
        tcp_.set_remote_host(gateway->host);
        tcp_.set_remote_port(QString::number(gateway->port));
        tcp_.connect_to_host();
        return;
    }
    tcp_.close();
    read_enabled_ = false;
    connect_caption_ = QStringLiteral(QT_TRANSLATE_NOOP("dpm::shell", "连接"));
    options_enabled_ = true;
    emit changed();
}

// The serial/TCP choice is locked while connected, since choose_link would close the connection.
void LinkBar::on_connected() {
    read_enabled_ = true;
    connect_caption_ = QStringLiteral(QT_TRANSLATE_NOOP("dpm::shell", "断开"));
    options_enabled_ = false;
    emit changed();
}

void LinkBar::on_closed() {
    read_enabled_ = false;
    connect_caption_ = QStringLiteral(QT_TRANSLATE_NOOP("dpm::shell", "连接"));
    emit changed();
}

// Serves a failed attempt and a broken connection alike: both end closed, with the read buttons
// off.
void LinkBar::on_error(const QString& description) {
    prompt_.message(description);
    tcp_.close();
    read_enabled_ = false;
    connect_caption_ = QStringLiteral(QT_TRANSLATE_NOOP("dpm::shell", "连接"));
    // Not connected: the operator may go back to the serial link.
    options_enabled_ = true;
    emit changed();
}

} // namespace dpm::shell
