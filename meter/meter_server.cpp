/*
 * Runs one or more simulated meters behind a pseudo-terminal and up to two TCP listeners, one per
 * framing. Each transport hands its bytes with a time stamp to a Channel, which also gets a
 * function to write with. A request comes to answer, where the first byte picks the meter and its
 * responder. All meters share one clock, and frames reported through line_frame go into common
 * counts and one log.
 */
#include "meter_server.h"

#include "channel.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace dpm::meter {

namespace {
// The rate the client set on the pseudo-terminal (both ends share the settings); 0: unknown.
int pty_line_rate(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return 0;
    // The speed constants are codes that need not equal the rate in numbers, so a table translates
    // them. A speed outside it yields 0, with which answer skips its rate check.
    static const std::pair<speed_t, int> kRates[] = {
        {B1200, 1200},     {B2400, 2400},     {B4800, 4800},    {B9600, 9600},
        {B19200, 19200},   {B38400, 38400},   {B57600, 57600},  {B115200, 115200},
        {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (const auto& [speed, rate] : kRates)
        if (::cfgetospeed(&tio) == speed) return rate;
    return 0;
}
} // namespace

// With frozen set, the responders get an empty function in place of a time source; otherwise they
// get the seconds since clock_ was started below.
MeterServer::MeterServer(MeterImage& image, FaultPlan& faults, ServerOptions options,
                         QObject* parent)
    : QObject(parent), image_(image), faults_(faults), options_(options),
      responder_(image, faults, options.address,
                 options.frozen ? std::function<double()>() : std::function<double()>([this] {
                     return static_cast<double>(clock_.nsecsElapsed()) / 1e9;
                 })) {
    clock_.start();
    origin_ns_ = steady_ns();
    double offset = 0;
    for (const std::uint8_t address : options_.more_addresses) {
        // Each unit is in more_ before the next address is looked at, so image_at finds repeats
        // too. With main address 1 and the list 1, 2, 2, 3, meter 2 gets an offset of 3600 and
        // meter 3 one of 7200.
        if (address == options_.address || image_at(address)) continue; // each address once
        offset += 3600; // an hour apart: each meter's values and energies its own
        // Image and fault plan live on the heap, so the pointers that image_at and faults_at give
        // out stay valid when the unit is moved into more_. The records are those of the main
        // image, the fault plan is a fresh one.
        Unit unit{std::make_unique<MeterImage>(image.records()), std::make_unique<FaultPlan>(), {}};
        unit.responder = std::make_unique<RtuResponder>(
            *unit.image, *unit.faults, address,
            options.frozen ? std::function<double()>() : std::function<double()>([this, offset] {
                return static_cast<double>(clock_.nsecsElapsed()) / 1e9 + offset;
            }));
        more_.push_back(std::move(unit));
    }
}

// An empty answer means silence: for an empty request, an address no meter has, or a meter set to
// another line rate. A rate of 0 is unknown and lets the request through.
Answer MeterServer::answer(const Bytes& request, int line_rate) {
    if (request.empty()) return {};
    if (const auto it = options_.only_at_rate.find(request[0]);
        it != options_.only_at_rate.end() && line_rate != 0 && line_rate != it->second)
        return {}; // to that meter the bytes are noise
    if (request[0] == responder_.address()) return responder_.answer(request);
    for (Unit& unit : more_)
        if (request[0] == unit.responder->address()) return unit.responder->answer(request);
    return {};
}

MeterImage* MeterServer::image_at(std::uint8_t address) {
    if (address == responder_.address()) return &image_;
    for (Unit& unit : more_)
        if (unit.responder->address() == address) return unit.image.get();
    return nullptr;
}

FaultPlan* MeterServer::faults_at(std::uint8_t address) {
    if (address == responder_.address()) return &faults_;
    for (Unit& unit : more_)
        if (unit.responder->address() == address) return unit.faults.get();
    return nullptr;
}

void MeterServer::line_frame(const QString& line, const LineFrame& frame) {
    counts_.add(frame);
    log_.write(line, frame, origin_ns_);
}

MeterServer::~MeterServer() {
    // Members are destroyed before QObject deletes the children, so without this the notifier and
    // the channel would outlive pty_ and its descriptor.
    close_pty();
}

Result<void> MeterServer::open_pty(const QString& link) {
    // Opening again replaces the earlier terminal. If the open fails, no channel or notifier
    // exists afterwards.
    close_pty();
    if (auto opened = pty_.open(link); !opened) return opened;
    const int fd = pty_.master_fd();
    pty_channel_ = new Channel(
        *this, Framing::BySilence,
        [fd](const char* data, qint64 n) {
            return static_cast<qint64>(::write(fd, data, static_cast<size_t>(n)));
        },
        QStringLiteral("pty"), this, [fd] { return pty_line_rate(fd); });
    pty_notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(pty_notifier_, &QSocketNotifier::activated, this, [this, fd] {
        char buf[4096];
        // Reads until nothing is left, which relies on a non-blocking descriptor: on a blocking
        // one the last read would hold up the event loop.
        for (;;) {
            const auto n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                // Stamped as it is read: the silences before it are measured from here.
                pty_channel_->received(QByteArray(buf, static_cast<qsizetype>(n)), steady_ns());
                continue;
            }
            break; // EAGAIN: drained
        }
    });
    return {};
}

void MeterServer::close_pty() {
    // The notifier goes first because its handler uses the channel. The descriptor is closed last,
    // as both hold its number and the system may give that number to something else.
    delete pty_notifier_;
    pty_notifier_ = nullptr;
    delete pty_channel_;
    pty_channel_ = nullptr;
    pty_.close();
}

Result<void> MeterServer::listen_tcp(const QHostAddress& host, quint16 port,
                                     std::optional<link::TcpProtocol> protocol) {
    const link::TcpProtocol kind = protocol.value_or(options_.tcp_protocol);
    // A reference to the member pointer, so that the listener created below is kept there. A later
    // call for the same protocol reuses it and does not connect the signal twice.
    QTcpServer*& listener = kind == link::TcpProtocol::ModbusTcp ? mbap_ : tcp_;
    if (!listener) {
        listener = new QTcpServer(this);
        const Framing framing =
            kind == link::TcpProtocol::ModbusTcp ? Framing::ByMbapHeader : Framing::ByContent;
        connect(listener, &QTcpServer::newConnection, this, [this, server = listener, framing] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                // A pending socket belongs to its listener at first. As a direct child of the
                // server it is found by drop_tcp_clients.
                socket->setParent(this);
                // A paced reply goes out in small writes: without this each
                // would wait for the client's delayed acknowledgement (40 ms).
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                const QString name =
                    QStringLiteral("%1 %2:%3")
                        .arg(framing == Framing::ByMbapHeader ? QStringLiteral("modbus-tcp")
                                                              : QStringLiteral("tcp"))
                        .arg(socket->peerAddress().toString())
                        .arg(socket->peerPort());
                // The channel is a child of the socket its write function uses, so the deleteLater
                // on disconnect removes both together.
                auto* channel = new Channel(
                    *this, framing,
                    [socket](const char* d, qint64 n) { return socket->write(d, n); }, name,
                    socket);
                connect(socket, &QTcpSocket::readyRead, channel,
                        [socket, channel] { channel->received(socket->readAll(), steady_ns()); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    if (!listener->listen(host, port)) return failed(listener->errorString());
    return {};
}

// The listeners stay open, so clients can connect again at once. Aborting only schedules a
// socket's deletion, which keeps the list valid during the loop.
void MeterServer::drop_tcp_clients() {
    // The connections are ours, not their listeners' (see listen_tcp).
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        socket->abort();
}

// After listening on port 0 this tells the port the system chose. Without a listener, or with one
// that is not listening, it is 0.
quint16 MeterServer::tcp_port(std::optional<link::TcpProtocol> protocol) const {
    const QTcpServer* listener =
        protocol.value_or(options_.tcp_protocol) == link::TcpProtocol::ModbusTcp ? mbap_ : tcp_;
    return listener ? listener->serverPort() : 0;
}

} // namespace dpm::meter
