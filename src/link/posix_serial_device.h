#pragma once
// Serial device on raw POSIX termios: one open, one tcsetattr and one flush per
// exchange, read through a socket notifier. The device is locked with flock
// (and TIOCEXCL for other users), and a live UUCP lock file of another program
// counts as busy.

#include "link/serial_device.h"

class QSocketNotifier;

namespace dpm::link {

class PosixSerialDevice : public SerialDevice {
    Q_OBJECT
public:
    explicit PosixSerialDevice(QObject* parent = nullptr);
    ~PosixSerialDevice() override;

    Result<void, PortFailure> open(const QString& path, const LineSettings& settings) override;
    void close() override;
    bool is_open() const override { return fd_ >= 0; }
    qint64 bytes_available() const override { return in_.size(); }
    QByteArray read_all() override;
    void discard_input() override;
    bool write(const QByteArray& bytes) override;
    void set_read_buffer_size(qint64 bytes) override { limit_ = bytes; }

private:
    void on_readable();
    // Reads what waits after the notifier woke us; true when bytes came.
    bool drain();
    void on_writable();
    void hang_up(const QString& text);

    int fd_ = -1;
    QSocketNotifier* read_notifier_ = nullptr;
    QSocketNotifier* write_notifier_ = nullptr;
    QByteArray in_;
    QByteArray out_;
    qint64 limit_ = 4096;
};

} // namespace dpm::link
