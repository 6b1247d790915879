// Replies reach the engine over TCP: any bytes, split into arrivals written
// one event apart by a loopback peer that may also close the connection
// mid-reply. Every operation is tried, as over the serial line.

#include "engine_operations.h"
#include "script.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace dpm;

namespace {

fuzz::Script* script = nullptr;

struct World {
    World() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                if (peer) peer->deleteLater();
                peer = s;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    if (script) answer(s, script->next_reply(), 0);
                });
            }
        });
        link::LinkSettings settings;
        settings.use_tcp = true;
        line.set_settings(settings);
        line.tcp().set_remote_host(QStringLiteral("127.0.0.1"));
        line.tcp().set_remote_port(QString::number(server.serverPort()));
        link::EngineOptions o;
        o.timeout_ms = 2; // long enough for arrivals written one event apart
        o.read_attempts = 2;
        engine = std::make_unique<link::Engine>(line, o);
    }

    // Writes arrival k, then the next one from a later event so each is its own arrival.
    void answer(QTcpSocket* s, std::vector<fuzz::Arrival> reply, std::size_t k) {
        if (k >= reply.size()) return;
        const fuzz::Arrival& a = reply[k];
        s->write(reinterpret_cast<const char*>(a.bytes.data()),
                 static_cast<qint64>(a.bytes.size()));
        s->flush();
        if (a.link_fails || a.line_lost) {
            s->disconnectFromHost();
            return;
        }
        QTimer::singleShot(0, s, [this, s, reply = std::move(reply), k]() mutable {
            answer(s, std::move(reply), k + 1);
        });
    }

    void connect_link() {
        if (line.tcp().is_connected()) return;
        line.tcp().connect_to_host();
        for (int i = 0; i < 1000 && !line.tcp().is_connected(); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    QTcpServer server;
    QTcpSocket* peer = nullptr;
    link::PortDirectory ports;
    link::TrafficLog traffic;
    link::Line line{ports, traffic};
    std::unique_ptr<link::Engine> engine;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_qt(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    world.connect_link();
    fuzz::Script s(data, size);
    script = &s;
    fuzz::run_operation(*world.engine, world.line, s.operation, s.argument);
    script = nullptr;
    QCoreApplication::processEvents(); // late arrivals belong to no request
    return 0;
}
