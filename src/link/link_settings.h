#pragma once
// How the program reaches the meter: its device address, the serial port
// (COM number) and baud rate, or the TCP link. Typed and checked where they
// enter (the link bar, the settings file, dpm-cli); only the engine reads
// them for an exchange.

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <optional>

namespace dpm::link {

// A meter's own address on the line, 1..247. 0 is the broadcast every meter
// obeys and 248..255 are reserved, so neither can be typed in.
class DeviceAddress {
public:
    static constexpr int kFirst = 1;
    static constexpr int kLast = 247;
    constexpr DeviceAddress() = default;
    static constexpr std::optional<DeviceAddress> from(long long value) {
        if (value < kFirst || value > kLast) return std::nullopt;
        return DeviceAddress(static_cast<int>(value));
    }
    constexpr std::uint8_t value() const { return static_cast<std::uint8_t>(value_); }
    friend constexpr bool operator==(DeviceAddress, DeviceAddress) = default;

private:
    constexpr explicit DeviceAddress(int v) : value_(v) {}
    int value_ = 1;
};

// The kernel's RS-485 mode for a UART wired to a transceiver: RTS drives the
// transmitter while we send, raised this long before the first byte and held
// this long after the last. The kernel takes at most 100 ms either way.
class Rs485Mode {
public:
    static constexpr int kLastDelayMs = 100;
    constexpr Rs485Mode() = default; // no delays
    static constexpr std::optional<Rs485Mode> from(long long before_ms, long long after_ms) {
        if (before_ms < 0 || before_ms > kLastDelayMs || after_ms < 0 || after_ms > kLastDelayMs)
            return std::nullopt;
        return Rs485Mode(static_cast<int>(before_ms), static_cast<int>(after_ms));
    }
    constexpr int delay_before_ms() const { return before_ms_; }
    constexpr int delay_after_ms() const { return after_ms_; }
    friend constexpr bool operator==(Rs485Mode, Rs485Mode) = default;

private:
    constexpr Rs485Mode(int before, int after) : before_ms_(before), after_ms_(after) {}
    int before_ms_ = 0;
    int after_ms_ = 0;
};

// How a TCP link carries the frames: RTU frames as on the serial line (CRC
// included) to a transparent gateway, or Modbus TCP (a header, no CRC) to a
// gateway that translates.
enum class TcpProtocol { RtuOverTcp, ModbusTcp };

struct LinkSettings {
    DeviceAddress address;
    int com_port = 1; // n of "COMn"; 0 when none is chosen
    // A serial device by its path (dpm-cli, the agent): when set, the port
    // opens it as it is, and the COM number plays no part.
    QString device;
    int baud = 9600;
    bool use_tcp = false; // the main window's link choice: "网口"
    TcpProtocol tcp_protocol = TcpProtocol::RtuOverTcp;
    // Silence added to the line's own before each request, for meters and
    // gateways that need more time between frames; 0 for none.
    int gap_ms = 0;
    // Serial lines: the kernel's RS-485 mode (none: the port stays as the
    // system set it up), and the low-latency mode of USB adapters, which
    // otherwise hold received bytes for up to 16 ms.
    std::optional<Rs485Mode> rs485;
    bool low_latency = false;
    friend bool operator==(const LinkSettings&, const LinkSettings&) = default;
};

// The operator's words for a refused address.
inline QString address_rule() {
    return QCoreApplication::translate("dpm::link", "仪表地址应为1到247之间的数字！");
}

} // namespace dpm::link
