#pragma once
// The serial line as a transport: the engine's own port object, set up from
// the link settings ("9600,n,8,1") and opened for each exchange, its receive
// threshold set to the reply's length, closed again after the exchange so
// that every engine can open the same port.

#include "link/serial_port.h"
#include "link/transport.h"

namespace dpm::link {

class SerialTransport : public Transport {
    Q_OBJECT
public:
    SerialTransport(const PortDirectory& ports, qint64 read_buffer, QObject* parent = nullptr);

    LinkResult<void> open(const LinkSettings& settings) override;
    LinkResult<void> send(const Bytes& request, long reply_length) override;
    bool has_input() const override { return port_.in_buffer_count() > 0; }
    Bytes take_all() override { return port_.read_all(); }
    void close() override { port_.close(); }
    qint32 baud(const LinkSettings& settings) const override { return settings.baud; }

    // MSComm1: the port object itself.
    SerialPort& port() { return port_; }

private:
    Failed<LinkFault> port_fault(PortError error) const;

    SerialPort port_;
};

} // namespace dpm::link
