#pragma once
// Our serial port control: a port number (COMn), a settings text such as
// "9600,n,8,1", open and close per exchange, a receive threshold that raises
// the receive event once that many bytes wait, and the parity event.
// Built on QSerialPort. A hung-up or unplugged device makes Qt report read or
// resource errors in a tight loop, so the port is closed at the first one.

#include "link/frame.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

namespace dpm::link {

class PortDirectory;

// Why a port could not be used.
enum class PortError { None, NoSuchPort, Missing, Busy, Denied, BadSettings, Lost, Other };

class SerialPort : public QObject {
    Q_OBJECT
public:
    // Event codes of comm_event. Qt 6 drops framing and parity errors from its
    // error reporting, so the parity event is raised only by ports that can tell.
    static constexpr int kEvReceive = 2;
    static constexpr int kEvRxParity = 1009;

    SerialPort(const PortDirectory& ports, QObject* parent = nullptr);

    void set_comm_port(int number) { comm_port_ = number; }
    int comm_port() const { return comm_port_; }
    // "baud,parity,data,stop"; false when the text cannot be understood.
    bool set_settings(const QString& text);
    void set_read_buffer_size(qint64 bytes);
    void set_rthreshold(int bytes) { rthreshold_ = bytes; }

    bool open();
    void close();
    bool is_open() const { return port_.isOpen(); }
    PortError last_error() const { return error_; }
    QString error_text() const { return error_text_; }
    QString device_path() const;

    qint64 in_buffer_count() const { return port_.isOpen() ? port_.bytesAvailable() : 0; }
    Bytes read_all();
    void discard_input();
    bool write(const Bytes& bytes);

signals:
    void comm_event(int code);
    // The device went away while open (hang-up, unplugged adapter); the port is closed.
    void lost();

private:
    void on_ready_read();
    void on_error(QSerialPort::SerialPortError error);
    void fail(PortError error, const QString& text);

    const PortDirectory& ports_;
    QSerialPort port_;
    int comm_port_ = 0;
    int rthreshold_ = 0;
    qint32 baud_ = 9600;
    QSerialPort::Parity parity_ = QSerialPort::NoParity;
    QSerialPort::DataBits data_bits_ = QSerialPort::Data8;
    QSerialPort::StopBits stop_bits_ = QSerialPort::OneStop;
    PortError error_ = PortError::None;
    QString error_text_;
};

QString describe(PortError error);

} // namespace dpm::link
