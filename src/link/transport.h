#pragma once
// What an exchange needs of a link, the serial port and the TCP connection
// alike: get ready on the link settings, send a request whose reply has a
// known length, say when that many bytes wait (or that the reply is bad, or
// the link was lost), hand over what arrived, and close. The engine runs
// the same exchange over either.

#include "link/frame.h"
#include "link/link_fault.h"
#include "link/link_settings.h"

#include <QObject>

namespace dpm::link {

class Transport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Ready for one exchange on `settings`; the reason when it cannot be.
    virtual LinkResult<void> open(const LinkSettings& settings) = 0;
    // Sends a request whose whole reply is `reply_length` bytes. Input still
    // waiting from an earlier attempt is dropped first: it answers no request.
    virtual LinkResult<void> send(const Bytes& request, long reply_length) = 0;
    virtual bool has_input() const = 0;
    virtual Bytes take_all() = 0;
    virtual void close() = 0;
    // Line speed for the wire time of a frame; 0 where there is none (TCP).
    virtual qint32 baud(const LinkSettings& settings) const = 0;

signals:
    void reply_ready(); // the reply's length has arrived
    void reply_bad();   // a parity error: whatever comes is no good reply
    void lost(const dpm::link::LinkFault& fault);
};

} // namespace dpm::link
