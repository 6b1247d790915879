#pragma once
// Our serial port control: a port number (COMn), its line settings (rate,
// parity, data and stop bits), open and close, a receive threshold that raises
// the receive event once that many bytes wait, the waiting-byte count, and
// the loss of the device (hang-up, unplugged adapter), which closes the port.

#include "link/frame.h"
#include "link/serial_device.h"

#include <QObject>
#include <QString>

#include <memory>
#include <utility>

namespace dpm::link {

class PortDirectory;

class SerialPort : public QObject {
    Q_OBJECT
public:
    // Event codes of comm_event. Our devices report no parity errors on their
    // own (pseudo-terminals have no parity), so only the receive event comes.
    static constexpr int kEvReceive = 2;
    static constexpr int kEvRxParity = 1009;

    explicit SerialPort(const PortDirectory& ports, QObject* parent = nullptr);
    ~SerialPort() override;

    void set_comm_port(int number) {
        comm_port_ = number;
        given_path_.clear();
    }
    // The device by its own path, not by a COM number.
    void set_device(const QString& path) {
        given_path_ = path;
        comm_port_ = 0;
    }
    int comm_port() const { return comm_port_; }
    // False when the device could not be set up so.
    bool set_line_settings(const LineSettings& settings);
    void set_read_buffer_size(qint64 bytes) { device_->set_read_buffer_size(bytes); }
    void set_rthreshold(int bytes) { rthreshold_ = bytes; }

    Result<void, PortFailure> open();
    void close() { device_->close(); }
    bool is_open() const { return device_->is_open(); }
    QString device_path() const;
    // False when the port's name now leads to no device or another one (an
    // adapter pulled, or another plugged in under its name) since it was opened.
    bool still_at_its_path() const;

    qint64 in_buffer_count() const { return device_->bytes_available(); }
    Bytes read_all();
    void discard_input() { device_->discard_input(); }
    bool write(const Bytes& bytes);

signals:
    void comm_event(int code);
    void lost(const QString& text); // the device closed itself

private:
    const PortDirectory& ports_;
    std::unique_ptr<SerialDevice> device_;
    int comm_port_ = 0;
    QString given_path_; // a device given by its path
    int rthreshold_ = 0;
    LineSettings settings_;
    QString opened_path_;
    std::pair<quint64, quint64> opened_node_; // device and inode the path led to
};

} // namespace dpm::link
