// Replies reach the engine as a serial line delivers them: any bytes, in any
// number of arrivals per attempt, from a device that may fail to open or be
// lost mid-reply. Every operation is tried: reads decoded by each result
// kind, writes, the page select and record blocks.

#include "engine_operations.h"
#include "script.h"

#include "link/serial_device.h"

#include <memory>

using namespace dpm;

namespace {

fuzz::Script* script = nullptr; // the input being run

class ScriptedDevice : public link::SerialDevice {
public:
    Result<void, link::PortFailure> open(const QString&, const link::LineSettings&) override {
        if (script && script->link_fails_now())
            return failed(link::PortFailure{link::PortError::Missing,
                                            QStringLiteral("scripted open failure")});
        open_ = true;
        return {};
    }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    qint64 bytes_available() const override { return buffer_.size(); }
    QByteArray read_all() override { return std::exchange(buffer_, {}); }
    void discard_input() override { buffer_.clear(); }
    void set_read_buffer_size(qint64 bytes) override { limit_ = bytes; }

    bool write(const QByteArray&) override {
        if (!open_ || !script) return false;
        // Each arrival is its own event, as the line's bytes come in bursts.
        for (fuzz::Arrival& a : script->next_reply())
            QMetaObject::invokeMethod(
                this, [this, a = std::move(a)] { arrive(a); }, Qt::QueuedConnection);
        return true;
    }

private:
    void arrive(const fuzz::Arrival& a) {
        if (!open_) return;
        const qint64 room = limit_ > 0 ? limit_ - buffer_.size() : qint64(a.bytes.size());
        buffer_.append(reinterpret_cast<const char*>(a.bytes.data()),
                       std::min<qint64>(room, static_cast<qint64>(a.bytes.size())));
        emit ready_read();
        if (a.line_lost) {
            open_ = false;
            emit lost(QStringLiteral("scripted loss"));
        }
    }

    QByteArray buffer_;
    qint64 limit_ = 0;
    bool open_ = false;
};

struct World {
    World() {
        ports.set(1, QStringLiteral("/dev/fuzz"));
        link::EngineOptions o;
        o.timeout_ms = 0; // a reply is due once its arrivals have been delivered
        engine = std::make_unique<link::Engine>(line, o);
    }
    link::PortDirectory ports;
    link::TrafficLog traffic;
    link::Line line{ports, traffic};
    std::unique_ptr<link::Engine> engine;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_qt(argc, argv);
    link::SerialDevice::set_factory([] { return std::make_unique<ScriptedDevice>(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    fuzz::Script s(data, size);
    script = &s;
    fuzz::run_operation(*world.engine, world.line, s.operation, s.argument);
    QCoreApplication::processEvents(); // arrivals left over from the last attempt
    script = nullptr;
    return 0;
}
