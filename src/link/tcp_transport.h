#pragma once
// The line's TCP connection as a transport: every engine sends through the
// one socket of its line, and only the engine in flight hears its arrivals.
// A link the peer dropped is resumed quietly and fails this exchange.

#include "link/tcp_link.h"
#include "link/transport.h"

namespace dpm::link {

class TcpTransport : public Transport {
    Q_OBJECT
public:
    explicit TcpTransport(TcpLink& tcp, QObject* parent = nullptr);

    LinkResult<void> open(const LinkSettings& settings) override;
    LinkResult<void> send(const Bytes& request) override;
    bool has_input() const override { return tcp_.bytes_available() > 0; }
    Bytes take_all() override { return tcp_.take_all(); }
    void close() override;
    qint32 baud(const LinkSettings&) const override { return 0; }

private:
    TcpLink& tcp_;
    QMetaObject::Connection arrivals_;
    QMetaObject::Connection drops_;
};

} // namespace dpm::link
