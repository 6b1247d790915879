#pragma once
// Serial device on QSerialPort, for platforms without POSIX termios. Qt locks
// the device with a lock file and reports a hung-up device as a flood of read
// or resource errors, so the port is closed at the first one.

#include "link/serial_device.h"

#include <QSerialPort>

namespace dpm::link {

class QtSerialDevice : public SerialDevice {
    Q_OBJECT
public:
    explicit QtSerialDevice(QObject* parent = nullptr);

    Result<void, PortFailure> open(const QString& path, const LineSettings& settings) override;
    void close() override;
    bool is_open() const override { return port_.isOpen(); }
    qint64 bytes_available() const override { return port_.isOpen() ? port_.bytesAvailable() : 0; }
    QByteArray read_all() override { return port_.isOpen() ? port_.readAll() : QByteArray(); }
    void discard_input() override;
    bool write(const QByteArray& bytes) override;
    void set_read_buffer_size(qint64 bytes) override { port_.setReadBufferSize(bytes); }

private:
    QSerialPort port_;
};

} // namespace dpm::link
