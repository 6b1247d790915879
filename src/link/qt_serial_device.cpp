/*
 * Chooses which serial device the program uses, and wraps QSerialPort as one of them. create()
 * asks the installed factory first, then on Unix the environment, and falls back to Qt. The
 * wrapper translates line settings and error codes to the shared interface and passes readyRead
 * on. A read, write or resource error on an open port closes it and is then reported through
 * lost().
 */
#include "link/qt_serial_device.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include "link/posix_serial_device.h"
#include <unistd.h>
#endif

namespace dpm::link {

namespace {
// Created on first use, so a factory can be set even while other statics are still being
// initialised. An empty function means none is set.
SerialDevice::Factory& factory() {
    static SerialDevice::Factory f;
    return f;
}
} // namespace

void SerialDevice::set_factory(Factory f) {
    factory() = std::move(f);
}

std::unique_ptr<SerialDevice> SerialDevice::create() {
    if (factory()) return factory()();
#ifdef Q_OS_UNIX
    if (qEnvironmentVariable("DPM_SERIAL") != QLatin1String("qt"))
        return std::make_unique<PosixSerialDevice>();
#endif
    return std::make_unique<QtSerialDevice>();
}

QtSerialDevice::QtSerialDevice(QObject* parent) : SerialDevice(parent) {
    connect(&port_, &QSerialPort::readyRead, this, &SerialDevice::ready_read);
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::ReadError && e != QSerialPort::WriteError &&
            e != QSerialPort::ResourceError)
            return; // open errors are reported by open()
        // Once the first error has closed the port, those that follow it stop here, so one loss is
        // reported once.
        if (!port_.isOpen()) return;
        // Read before clearError(), which resets the text.
        const QString text = port_.errorString();
        port_.clearError();
        port_.close();
        emit lost(text);
    });
}

Result<void, PortFailure> QtSerialDevice::open(const QString& path, const LineSettings& s) {
    port_.setPortName(path);
    // Set before opening, so the port is configured once.
    port_.setBaudRate(s.baud);
    // The cast holds because the enumerators Data5 to Data8 have the values 5 to 8.
    port_.setDataBits(static_cast<QSerialPort::DataBits>(s.data_bits));
    port_.setParity(s.parity == 'e'   ? QSerialPort::EvenParity
                    : s.parity == 'o' ? QSerialPort::OddParity
                    : s.parity == 'm' ? QSerialPort::MarkParity
                    : s.parity == 's' ? QSerialPort::SpaceParity
                                      : QSerialPort::NoParity);
    port_.setStopBits(s.stop_bits >= 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (port_.open(QIODevice::ReadWrite)) {
        port_.clearError(); // pseudo-terminals refuse DTR/RTS; not fatal
        return {};
    }
    // Code and text are both copied before clearError() wipes them.
    const auto e = port_.error();
    PortFailure why{PortError::Other, port_.errorString()};
    port_.clearError();
    // A path that does not exist counts as missing whatever code Qt gave.
    if (e == QSerialPort::DeviceNotFoundError || !QFileInfo::exists(path)) {
        why.error = PortError::Missing;
    } else if (e == QSerialPort::PermissionError) {
        why.error = PortError::Denied;
#ifdef Q_OS_UNIX
        // Qt reports a held lock and a refused open alike.
        if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0)
            why.error = PortError::Busy;
#endif
    }
    return failed(why);
}

void QtSerialDevice::close() {
    if (port_.isOpen()) port_.close();
}

void QtSerialDevice::discard_input() {
    if (!port_.isOpen()) return;
    port_.clear(QSerialPort::Input);
    port_.readAll();
}

bool QtSerialDevice::write(const QByteArray& bytes) {
    if (!port_.isOpen()) return false;
    const auto n = port_.write(bytes);
    // Starts sending now instead of when control returns to the event loop; it does not wait until
    // everything is out.
    port_.flush();
    return n == bytes.size();
}

} // namespace dpm::link
