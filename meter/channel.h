#pragma once
// One byte stream of the virtual meter (its pseudo-terminal, or one TCP
// connection): frames the requests, asks the responder and sends the replies,
// paced at the line rate when one is set.

#include "rtu_responder.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

namespace dpm::meter {

class MeterServer;

class Channel : public QObject {
    Q_OBJECT
public:
    // `write` sends bytes and returns how many it took (or -1).
    // `line_rate` tells the rate the client set (a pseudo-terminal's), 0 when unknown.
    Channel(MeterServer& server, std::function<qint64(const char*, qint64)> write,
            QObject* parent = nullptr, std::function<int()> line_rate = {});

    void received(const QByteArray& bytes);
    // Retries bytes the stream could not take yet.
    void flush_pending();
    bool has_pending() const { return !pending_.isEmpty(); }

private:
    void schedule(const Bytes& reply, qint64 start_ns);
    void pump();

    struct Due {
        qint64 at_ns;
        QByteArray bytes;
    };
    MeterServer& server_;
    std::function<qint64(const char*, qint64)> write_;
    std::function<int()> line_rate_;
    RtuFramer framer_;
    qint64 first_byte_ns_ = 0;
    qint64 line_free_ns_ = 0;
    std::deque<Due> queue_;
    QByteArray pending_;
    QTimer pace_;
    QTimer silence_;
    QTimer retry_;
};

} // namespace dpm::meter
