#include "link/serial_port.h"

#include "link/port_directory.h"

#include <QFileInfo>
#include <QStringList>

#include <unistd.h>

namespace dpm::link {

SerialPort::SerialPort(const PortDirectory& ports, QObject* parent)
    : QObject(parent), ports_(ports) {
    connect(&port_, &QSerialPort::readyRead, this, &SerialPort::on_ready_read);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPort::on_error);
}

bool SerialPort::set_settings(const QString& text) {
    const QStringList f = text.split(QLatin1Char(','));
    if (f.size() != 4) return false;
    bool ok = false;
    const int baud = f[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0) return false;
    const QString p = f[1].trimmed().toLower();
    QSerialPort::Parity parity;
    if (p == QLatin1String("n")) parity = QSerialPort::NoParity;
    else if (p == QLatin1String("e")) parity = QSerialPort::EvenParity;
    else if (p == QLatin1String("o")) parity = QSerialPort::OddParity;
    else if (p == QLatin1String("m")) parity = QSerialPort::MarkParity;
    else if (p == QLatin1String("s")) parity = QSerialPort::SpaceParity;
    else return false;
    const int bits = f[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8) return false;
    const QString s = f[3].trimmed();
    QSerialPort::StopBits stop;
    if (s == QLatin1String("1")) stop = QSerialPort::OneStop;
    else if (s == QLatin1String("1.5")) stop = QSerialPort::OneAndHalfStop;
    else if (s == QLatin1String("2")) stop = QSerialPort::TwoStop;
    else return false;
    baud_ = baud;
    parity_ = parity;
    data_bits_ = static_cast<QSerialPort::DataBits>(bits);
    stop_bits_ = stop;
    return true;
}

void SerialPort::set_read_buffer_size(qint64 bytes) { port_.setReadBufferSize(bytes); }

QString SerialPort::device_path() const { return ports_.path_for(comm_port_); }

void SerialPort::fail(PortError error, const QString& text) {
    error_ = error;
    error_text_ = text;
}

bool SerialPort::open() {
    if (port_.isOpen()) return true;
    error_ = PortError::None;
    error_text_.clear();
    const QString path = device_path();
    if (comm_port_ <= 0 || path.isEmpty()) {
        fail(PortError::NoSuchPort, QStringLiteral("COM%1").arg(comm_port_));
        return false;
    }
    port_.setPortName(path);
    if (!port_.open(QIODevice::ReadWrite)) {
        const auto e = port_.error();
        const QString text = port_.errorString();
        port_.clearError();
        if (e == QSerialPort::DeviceNotFoundError || !QFileInfo::exists(path))
            fail(PortError::Missing, text);
        else if (e == QSerialPort::PermissionError)
            // Qt reports both a held lock and a refused open as a permission error.
            fail(::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0 ? PortError::Busy
                                                                                : PortError::Denied,
                 text);
        else
            fail(PortError::Other, text);
        return false;
    }
    // Pseudo-terminals refuse some settings (DTR/RTS, odd framing); only the
    // speed and framing matter to the meter, so a refused extra is not fatal.
    const bool set = port_.setBaudRate(baud_) && port_.setParity(parity_) &&
                     port_.setDataBits(data_bits_) && port_.setStopBits(stop_bits_) &&
                     port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.clearError();
    if (!set) {
        port_.close();
        fail(PortError::BadSettings, QStringLiteral("%1,%2").arg(path).arg(baud_));
        return false;
    }
    return true;
}

void SerialPort::close() {
    if (port_.isOpen()) port_.close();
}

Bytes SerialPort::read_all() {
    const QByteArray data = port_.isOpen() ? port_.readAll() : QByteArray();
    return Bytes(data.begin(), data.end());
}

void SerialPort::discard_input() {
    if (!port_.isOpen()) return;
    port_.clear(QSerialPort::Input);
    port_.readAll();
}

bool SerialPort::write(const Bytes& bytes) {
    if (!port_.isOpen()) return false;
    const auto n = port_.write(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<qint64>(bytes.size()));
    port_.flush();
    return n == static_cast<qint64>(bytes.size());
}

void SerialPort::on_ready_read() {
    if (rthreshold_ > 0 && port_.bytesAvailable() >= rthreshold_) emit comm_event(kEvReceive);
}

void SerialPort::on_error(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::NoError:
        return;
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        if (!port_.isOpen()) return;
        fail(PortError::Lost, port_.errorString());
        port_.clearError();
        port_.close();
        emit lost();
        return;
    default:
        return; // open errors are reported by open()
    }
}

QString describe(PortError error) {
    switch (error) {
    case PortError::None: return {};
    case PortError::NoSuchPort: return QStringLiteral("no such port");
    case PortError::Missing: return QStringLiteral("port missing");
    case PortError::Busy: return QStringLiteral("port busy");
    case PortError::Denied: return QStringLiteral("port access not permitted");
    case PortError::BadSettings: return QStringLiteral("port settings refused");
    case PortError::Lost: return QStringLiteral("port lost");
    case PortError::Other: return QStringLiteral("port error");
    }
    return {};
}

} // namespace dpm::link
