#pragma once
// The device under our serial port control: opened per exchange with one
// line setting, read into a buffer, closed again. Two implementations: raw
// POSIX termios (Linux, fast enough to open per exchange) and QSerialPort
// (other platforms, or DPM_SERIAL=qt).

#include "link/frame.h"
#include "link/link_settings.h"
#include "platform/result.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace dpm::link {

enum class PortError { None, NoSuchPort, Missing, Busy, Denied, BadSettings, Lost, Other };

// Why a port could not be used: the kind, and the system's own words.
struct PortFailure {
    PortError error = PortError::Other;
    QString text;
};

struct LineSettings {
    qint32 baud = 9600;
    char parity = 'n'; // n, e, o, m, s
    int data_bits = 8;
    int stop_bits = 1; // 1 or 2 (1.5 counts as 2 where the system has no 1.5)
    // Adapter settings: what a device cannot take is told (see AdapterRefusal)
    // and the line works on without it.
    std::optional<Rs485Mode> rs485;
    bool low_latency = false;
};

enum class AdapterSetting { Rs485, LowLatency };

// An adapter setting a device did not take at its opening.
struct AdapterRefusal {
    QString path;
    AdapterSetting setting = AdapterSetting::Rs485;
    QString text; // the system's own words
};

// Hears of every refusal, at each opening of the device: the front end sets
// it and tells its operator once. The exchange goes on either way, so the
// refusal takes no path through the engine's results.
using RefusalListener = std::function<void(const AdapterRefusal&)>;
inline RefusalListener& refusal_listener() {
    static RefusalListener listener;
    return listener;
}
inline void tell_refusal(const AdapterRefusal& refusal) {
    if (refusal_listener()) refusal_listener()(refusal);
}

class SerialDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Opens and configures; the reason when the device cannot be used.
    virtual Result<void, PortFailure> open(const QString& path, const LineSettings& settings) = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual qint64 bytes_available() const = 0;
    virtual QByteArray read_all() = 0;
    virtual void discard_input() = 0;
    virtual bool write(const QByteArray& bytes) = 0;
    // Received bytes beyond this are dropped, as a UART overrun drops them.
    virtual void set_read_buffer_size(qint64 bytes) = 0;

    // The POSIX device on Unix unless DPM_SERIAL=qt; QSerialPort elsewhere;
    // the factory's device when one is set (the fuzz harness feeds replies so).
    static std::unique_ptr<SerialDevice> create();
    using Factory = std::function<std::unique_ptr<SerialDevice>()>;
    static void set_factory(Factory factory);

signals:
    void ready_read();
    void lost(const QString& text); // hang-up, unplugged adapter: the device is closed
};

} // namespace dpm::link
