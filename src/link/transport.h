#pragma once
// What an exchange needs of a link, the serial port and the TCP connection
// alike: get ready on the link settings, send a request, say when bytes
// arrive (or that what arrives is bad, or that the link was lost), hand over
// what arrived, and close. The engine decides which bytes answer its request
// and runs the same exchange over either.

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
    virtual LinkResult<void> send(const Bytes& request) = 0;
    virtual bool has_input() const = 0;
    virtual Bytes take_all() = 0;
    virtual void close() = 0;
    // Line speed for the wire time of a frame and the silences between
    // frames; 0 where there is none (TCP: the gateway keeps the serial timing).
    virtual qint32 baud(const LinkSettings& settings) const = 0;

signals:
    void arrived();   // bytes wait to be taken
    void reply_bad(); // a parity error: whatever comes is no good reply
    void lost(const dpm::link::LinkFault& fault);
};

} // namespace dpm::link
