/*
 * Puts a COM number and a settings text in front of a serial device. Number and settings are only
 * stored when set, and take effect at the next open() that finds the device closed. open() looks
 * the path up in the directory and notes which device node it led to; still_at_its_path() compares
 * against that, so a port kept open can be checked before it is used again. The device's signals
 * are passed on as comm_event() and lost().
 */
#include "link/serial_port.h"

#include "link/link_fault.h"
#include "link/port_directory.h"

#include <QCoreApplication>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <QFile>
#include <sys/stat.h>
#endif

namespace dpm::link {

// Only a reference to the directory is kept, so it must outlive this object.
SerialPort::SerialPort(const PortDirectory& ports, QObject* parent)
    : QObject(parent), ports_(ports), device_(SerialDevice::create()) {
    connect(device_.get(), &SerialDevice::ready_read, this, [this] {
        // Tested at each arrival: with a threshold of 8, chunks of 5 and 3 bytes raise the event
        // at the second one. It comes again with later bytes while 8 or more stay unread. A
        // threshold of 0 turns it off.
        if (rthreshold_ > 0 && device_->bytes_available() >= rthreshold_)
            emit comm_event(kEvReceive);
    });
    connect(device_.get(), &SerialDevice::lost, this, &SerialPort::lost);
}

SerialPort::~SerialPort() = default;

// Works on a local copy and assigns settings_ last, so a rejected text leaves the earlier settings
// in force.
bool SerialPort::set_settings(const QString& text) {
    const QStringList f = text.split(QLatin1Char(','));
    if (f.size() != 4) return false;
    bool ok_baud = false;
    bool ok_bits = false;
    LineSettings s;
    s.baud = f[0].trimmed().toInt(&ok_baud);
    const QString parity = f[1].trimmed().toLower();
    s.data_bits = f[2].trimmed().toInt(&ok_bits);
    const QString stop = f[3].trimmed();
    if (!ok_baud || s.baud <= 0 || !ok_bits || s.data_bits < 5 || s.data_bits > 8) return false;
    // The length must be tested too, because contains() would also accept an empty text or "eo".
    if (parity.size() != 1 || !QStringLiteral("neoms").contains(parity)) return false;
    s.parity = parity[0].toLatin1();
    if (stop == QLatin1String("1"))
        s.stop_bits = 1;
    else if (stop == QLatin1String("1.5") || stop == QLatin1String("2"))
        s.stop_bits = 2;
    else
        return false;
    settings_ = s;
    return true;
}

namespace {

// The device a path leads to, following links; {0, 0} when none.
std::pair<quint64, quint64> node_of(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {0, 0};
    // The device number can be the same after an adapter is plugged in again; the inode helps to
    // tell a node that was made anew.
    return {static_cast<quint64>(st.st_rdev), static_cast<quint64>(st.st_ino)};
#else
    Q_UNUSED(path);
    return {1, 1}; // COM names do not move
#endif
}

} // namespace

bool SerialPort::still_at_its_path() const {
    // The path is compared as well, since the COM number or the directory's entry may have changed
    // while the port was open.
    return device_->is_open() && device_path() == opened_path_ &&
           node_of(opened_path_) == opened_node_;
}

QString SerialPort::device_path() const {
    return ports_.path_for(comm_port_);
}

Result<void, PortFailure> SerialPort::open() {
    // An open device is left as it is, so a new number or new settings need a close() first.
    if (device_->is_open()) return {};
    const QString path = device_path();
    if (comm_port_ <= 0 || path.isEmpty())
        return failed(PortFailure{PortError::NoSuchPort, QStringLiteral("COM%1").arg(comm_port_)});
    auto opened = device_->open(path, settings_);
    opened_path_ = path;
    // Looked up only after a successful open; a failure leaves {0, 0}.
    opened_node_ = opened ? node_of(path) : std::pair<quint64, quint64>{};
    return opened;
}

Bytes SerialPort::read_all() {
    const QByteArray data = device_->read_all();
    return Bytes(data.begin(), data.end());
}

bool SerialPort::write(const Bytes& bytes) {
    return device_->write(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<qsizetype>(bytes.size())));
}

QString describe(PortError error) {
    switch (error) {
    case PortError::None:
        return {};
    case PortError::NoSuchPort:
        return QCoreApplication::translate("dpm::link", "串口号不存在");
    case PortError::Missing:
        return QCoreApplication::translate("dpm::link", "串口设备不存在");
    case PortError::Busy:
        return QCoreApplication::translate("dpm::link", "串口被占用");
    case PortError::Denied:
        return QCoreApplication::translate("dpm::link", "无权打开串口（用户须属于dialout组）");
    case PortError::BadSettings:
        return QCoreApplication::translate("dpm::link", "串口参数设置失败");
    case PortError::Lost:
        return QCoreApplication::translate("dpm::link", "串口已断开");
    case PortError::Other:
        return QCoreApplication::translate("dpm::link", "串口错误");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace dpm::link
