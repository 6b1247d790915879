/*
 * Gives the rest of the program a port chosen by COM number or by path, on top of whichever
 * SerialDevice create() supplies. Settings are checked and stored first and reach the device at
 * the next open(), which also records the path and the node behind it. still_at_its_path() later
 * compares against that record.
 */
#include "link/serial_port.h"

#include "link/link_fault.h"
#include "link/port_directory.h"

#include <string_view>

#ifdef Q_OS_UNIX
#include <QFile>
#include <sys/stat.h>
#endif

namespace dpm::link {

SerialPort::SerialPort(const PortDirectory& ports, QObject* parent)
    : QObject(parent), ports_(ports), device_(SerialDevice::create()) {
    // The count covers all unread bytes: with a threshold of 8, arrivals of 5 and then 3 raise one
    // event, at the second. A threshold of 0 turns the event off.
    connect(device_.get(), &SerialDevice::ready_read, this, [this] {
        if (rthreshold_ > 0 && device_->bytes_available() >= rthreshold_)
            emit comm_event(kEvReceive);
    });
    connect(device_.get(), &SerialDevice::lost, this, &SerialPort::lost);
}

SerialPort::~SerialPort() = default;

// Refused settings leave the earlier ones in place.
bool SerialPort::set_line_settings(const LineSettings& s) {
    if (s.baud <= 0 || s.data_bits < 5 || s.data_bits > 8) return false;
    if (s.stop_bits != 1 && s.stop_bits != 2) return false;
    if (std::string_view("neoms").find(s.parity) == std::string_view::npos) return false;
    settings_ = s;
    return true;
}

namespace {

// The device a path leads to, following links; {0, 0} when none.
std::pair<quint64, quint64> node_of(const QString& path) {
#ifdef Q_OS_UNIX
    // stat() follows links, so a by-id link that now leads to another device gives another pair.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {0, 0};
    return {static_cast<quint64>(st.st_rdev), static_cast<quint64>(st.st_ino)};
#else
    Q_UNUSED(path);
    return {1, 1}; // COM names do not move
#endif
}

} // namespace

bool SerialPort::still_at_its_path() const {
    return device_->is_open() && device_path() == opened_path_ &&
           node_of(opened_path_) == opened_node_;
}

QString SerialPort::device_path() const {
    return given_path_.isEmpty() ? ports_.path_for(comm_port_) : given_path_;
}

Result<void, PortFailure> SerialPort::open() {
    // A port already open keeps the settings it was opened with; new ones need a close first.
    if (device_->is_open()) return {};
    const QString path = device_path();
    if (path.isEmpty())
        return failed(PortFailure{PortError::NoSuchPort, QStringLiteral("COM%1").arg(comm_port_)});
    auto opened = device_->open(path, settings_);
    opened_path_ = path;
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

} // namespace dpm::link
