#pragma once
// The link bar's behaviour: address, port and baud boxes feeding the line's
// settings (an address outside 1..247 is refused where it is typed), the
// extra gap between frames, the serial/TCP choice with the TCP link's
// framing, the serial adapter's options, the connect button and the
// socket's events, and whether the read buttons may be used. The widget
// only shows this state. While it lives, a gateway in the other framing is
// told with the bar's choice to make, and an adapter option a device does
// not take is told once.

#include "app/adapter_notices.h"
#include "app/link_wording.h"
#include "link/line.h"
#include "link/port_directory.h"

#include <QObject>
#include <QStringList>

namespace dpm::platform {
class Prompt;
}

namespace dpm::shell {

enum Box { kAddressBox = 0, kPortBox = 1, kBaudBox = 2 };

struct ComboState {
    QStringList items;
    QString text;
    int selected = -1;
};

class LinkBar : public QObject {
    Q_OBJECT
public:
    LinkBar(link::Line& line, platform::Prompt& prompt, QObject* parent = nullptr);

    // GetAllPort: the port list from the directory; without ports "1".."6", text "COM1".
    QString fill_ports(const link::PortDirectory& ports);
    const ComboState& box(int i) const { return boxes_[static_cast<std::size_t>(i)]; }
    // Selection from the list, or a typed text confirmed by leaving the box.
    void select(int box, int index);
    void edit(int box, const QString& text);
    // Shows a value as a box's text (settings at start), without touching the settings.
    void show_text(int box, const QString& text);
    // Selects by position without touching the settings; false when there is no such entry.
    bool show_selection(int box, int index);

    // The silence added before each request, 0..app::kGapLastMs ms; a value
    // outside that range leaves the gap as it was (false).
    bool set_gap_ms(int ms);
    int gap_ms() const { return line_.settings().gap_ms; }

    // Link choice and TCP connection.
    void choose_serial();
    void choose_tcp();
    bool tcp_chosen() const { return line_.settings().use_tcp; }
    // The TCP link's framing. Picked while not connected and the port box
    // holds the other framing's usual port, the box gets this one's (502 for
    // Modbus TCP, 30000 for RTU over TCP).
    void choose_protocol(link::TcpProtocol protocol);
    link::TcpProtocol tcp_protocol() const { return line_.settings().tcp_protocol; }
    // The serial adapter's options (the advanced view's "串口选项").
    void set_rs485(std::optional<link::Rs485Mode> mode);
    std::optional<link::Rs485Mode> rs485() const { return line_.settings().rs485; }
    void set_low_latency(bool on);
    bool low_latency() const { return line_.settings().low_latency; }
    QString ip_text() const { return ip_; }
    QString port_text() const { return tcp_port_; }
    void set_ip_text(const QString& t) { ip_ = t; }
    void set_port_text(const QString& t) { tcp_port_ = t; }
    void connect_clicked();
    // "连接" or "断开", kept in Chinese (the bar goes by it): the widget shows its translation.
    QString connect_caption() const { return connect_caption_; }
    bool link_options_enabled() const { return options_enabled_; }
    bool read_buttons_enabled() const { return read_enabled_; }

    // The number after "COM" in a port text; empty when there is none.
    static std::optional<int> port_number(const QString& text);
    // The reason for a gateway that seems to speak `wanted`, naming the bar's choice.
    static QString gateway_reason(link::TcpProtocol wanted);

signals:
    void changed();

private:
    void apply(int box);
    // Box state only; callers decide whether the settings follow.
    bool put_selection(int box, int index);
    void put_text(int box, const QString& text);
    void choose_link(bool tcp);
    void on_connected();
    void on_closed();
    void on_error(const QString& description);

    link::Line& line_;
    link::TcpLink& tcp_;
    platform::Prompt& prompt_;
    std::array<ComboState, 3> boxes_;
    QString ip_ = QStringLiteral("192.168.1.200");
    QString tcp_port_ = QStringLiteral("30000");
    QString connect_caption_ = QStringLiteral(QT_TRANSLATE_NOOP("dpm::shell", "连接"));
    bool options_enabled_ = true;
    bool read_enabled_ = true;
    app::GatewayAdviceScope advice_{&LinkBar::gateway_reason};
    app::AdapterNotices notices_;
};

} // namespace dpm::shell
