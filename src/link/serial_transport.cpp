/*
 * Runs one SerialPort as a transport. open leaves the port alone when COM number, device and rate
 * match the last call and the path still leads to the same device; otherwise it closes the port
 * and sets it up again. send writes to that port, and the port's events come out as the
 * transport's signals.
 */
#include "link/serial_transport.h"

namespace dpm::link {

SerialTransport::SerialTransport(const PortDirectory& ports, qint64 read_buffer, QObject* parent)
    : Transport(parent), port_(ports) {
    port_.set_read_buffer_size(read_buffer);
    // Every byte is looked at as it comes: what answers the request is
    // decided by its content, not by a count of bytes.
    port_.set_rthreshold(1);
    connect(&port_, &SerialPort::comm_event, this, [this](int code) {
        if (code == SerialPort::kEvReceive)
            emit arrived();
        else if (code == SerialPort::kEvRxParity)
            emit reply_bad();
    });
    connect(&port_, &SerialPort::lost, this,
            [this] { emit lost(port_fault(PortError::Lost).reason); });
}

Failed<LinkFault> SerialTransport::port_fault(PortError error) const {
    QString where = port_.device_path();
    // Without a device path the fault names the port by its number: 3 gives COM3.
    if (where.isEmpty()) where = QStringLiteral("COM%1").arg(port_.comm_port());
    return fault(LinkError::Port, error, where);
}

LinkResult<void> SerialTransport::open(const LinkSettings& s) {
    if (open_com_ == s.com_port && open_device_ == s.device && open_baud_ == s.baud &&
        port_.still_at_its_path())
        return {};
    port_.close();
    open_com_ = s.com_port;
    open_device_ = s.device;
    open_baud_ = s.baud;
    // A device path wins over a COM number; each setter clears the other's value.
    if (s.device.isEmpty())
        port_.set_comm_port(s.com_port);
    else
        port_.set_device(s.device);
    const LineSettings line{.baud = s.baud, .rs485 = s.rs485, .low_latency = s.low_latency};
    if (!port_.set_line_settings(line)) return port_fault(PortError::BadSettings);
    if (const auto opened = port_.open(); !opened) return port_fault(opened.error().error);
    return {};
}

LinkResult<void> SerialTransport::send(const Bytes& request) {
    // The port may have closed since open, so it is opened again on the settings it was last
    // given.
    if (!port_.is_open()) {
        if (const auto opened = port_.open(); !opened) return port_fault(opened.error().error);
    }
    if (!port_.write(request)) return port_fault(PortError::Other);
    return {};
}

} // namespace dpm::link
