#pragma once
// The serial line as a transport: the engine's own port object, set up from
// the typed link settings (8 data bits, no parity, 1 stop bit at the chosen
// rate), raising its receive event for every byte that arrives. An open port
// on the same settings is used as it is: the engine keeps it open between
// the exchanges of a job while the line is its own, and closes it when
// another engine wants the line or the job ends.

#include "link/serial_port.h"
#include "link/transport.h"

namespace dpm::link {

class SerialTransport : public Transport {
    Q_OBJECT
public:
    SerialTransport(const PortDirectory& ports, qint64 read_buffer, QObject* parent = nullptr);

    LinkResult<void> open(const LinkSettings& settings) override;
    LinkResult<void> send(const Bytes& request) override;
    bool has_input() const override { return port_.in_buffer_count() > 0; }
    Bytes take_all() override { return port_.read_all(); }
    void close() override { port_.close(); }
    bool is_open() const { return port_.is_open(); }
    qint32 baud(const LinkSettings& settings) const override { return settings.baud; }

    // MSComm1: the port object itself.
    SerialPort& port() { return port_; }

private:
    Failed<LinkFault> port_fault(PortError error) const;

    SerialPort port_;
    int open_com_ = 0; // the settings the open port was set up with
    QString open_device_;
    qint32 open_baud_ = 0;
};

} // namespace dpm::link
