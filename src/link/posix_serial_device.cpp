/*
 * Drives a serial port through a non-blocking descriptor and Qt's event loop. open() locks the
 * port, sets the line and starts the read notifier, whose wake-ups move bytes through drain() into
 * in_ and end in ready_read. write() queues in out_ and sends what the line takes at once; a write
 * notifier sends the rest. An I/O error or hang-up on either path goes through hang_up(), which
 * closes the device before it emits lost. A valid fd_ is what marks the device as open.
 */
#include "link/posix_serial_device.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace dpm::link {

namespace {

QString system_text(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// termios takes rate codes, not the number itself. 0 marks a rate missing from this list; it must
// not reach termios, where B0 means hang up, so configure() refuses it.
speed_t speed_of(qint32 baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return 0;
    }
}

// Another program's UUCP lock file ("LCK..ttyUSB0", as Qt and minicom write
// them) with a live owner means the port is in use.
bool locked_by_other_program(const QString& path) {
    // "/dev/ttyUSB0" gives "ttyUSB0", and a path under /dev keeps only its last part. Another path
    // loses its leading slash and has the others replaced: "/tmp/a/b" gives "tmp_a_b".
    QString name =
        path.startsWith(QLatin1String("/dev/")) ? QFileInfo(path).fileName() : path.mid(1);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QFile lock(QLatin1String("/var/lock/LCK..") + name); // /run/lock on Debian is the same folder
    if (!lock.open(QIODevice::ReadOnly)) return false;
    const qint64 pid = lock.readLine().trimmed().toLongLong();
    // Text that is no number parses as 0 and counts as no owner; 0 and negative values must not
    // reach kill(), where they mean process groups. Signal 0 only tests that the process exists,
    // and EPERM means that it does but belongs to another user.
    return pid > 0 && pid != ::getpid() &&
           (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

bool configure(int fd, const LineSettings& s) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines, so a cable without carrier detect works; CREAD turns
    // the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    // The size is a field of several bits, so the old value is cleared first or it would mix with
    // the new one. This also drops parity, the second stop bit and hardware flow control left by
    // an earlier user.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (s.data_bits) {
    case 5:
        tio.c_cflag |= CS5;
        break;
    case 6:
        tio.c_cflag |= CS6;
        break;
    case 7:
        tio.c_cflag |= CS7;
        break;
    default:
        tio.c_cflag |= CS8;
        break;
    }
    if (s.parity == 'e') tio.c_cflag |= PARENB;
    if (s.parity == 'o') tio.c_cflag |= PARENB | PARODD;
    if (s.stop_bits >= 2) tio.c_cflag |= CSTOPB;
    // With both at 0 a read returns at once with what is there, or 0 when there is nothing.
    // drain() is written for that 0.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = speed_of(s.baud);
    if (speed == 0 || ::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
        return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Only tells the listener. The callers return afterwards without an error, so open() still
// succeeds.
void refuse(const QString& path, AdapterSetting setting, const QString& text) {
    tell_refusal(AdapterRefusal{path, setting, text});
}

#ifdef __linux__
// RTS high while we send (a transceiver's driver enable), low otherwise. Set
// only when the port is not so already: some drivers toggle RTS on every change.
void set_rs485(int fd, const QString& path, const Rs485Mode& mode) {
    serial_rs485 wanted{};
    wanted.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    wanted.delay_rts_before_send = static_cast<__u32>(mode.delay_before_ms());
    wanted.delay_rts_after_send = static_cast<__u32>(mode.delay_after_ms());
    serial_rs485 now{};
    if (::ioctl(fd, TIOCGRS485, &now) != 0)
        return refuse(path, AdapterSetting::Rs485, system_text(errno));
    // Only these four flags are compared, so another flag that the driver reports does not cause a
    // needless write.
    constexpr __u32 kOurFlags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND |
                                SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX;
    if ((now.flags & kOurFlags) == wanted.flags &&
        now.delay_rts_before_send == wanted.delay_rts_before_send &&
        now.delay_rts_after_send == wanted.delay_rts_after_send)
        return;
    if (::ioctl(fd, TIOCSRS485, &wanted) != 0)
        return refuse(path, AdapterSetting::Rs485, system_text(errno));
    // The driver writes back what it took: a UART without the mode may leave it off.
    if (!(wanted.flags & SER_RS485_ENABLED))
        refuse(path, AdapterSetting::Rs485, QStringLiteral("the driver left it off"));
}

// Reads the driver's settings first, so that the write changes this one flag and hands the others
// back as they were.
void set_low_latency(int fd, const QString& path) {
    serial_struct ss{};
    if (::ioctl(fd, TIOCGSERIAL, &ss) != 0)
        return refuse(path, AdapterSetting::LowLatency, system_text(errno));
    if (ss.flags & ASYNC_LOW_LATENCY) return;
    ss.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd, TIOCSSERIAL, &ss) != 0)
        refuse(path, AdapterSetting::LowLatency, system_text(errno));
}
#else
void set_rs485(int, const QString& path, const Rs485Mode&) {
    refuse(path, AdapterSetting::Rs485, QStringLiteral("not on this system"));
}
void set_low_latency(int, const QString& path) {
    refuse(path, AdapterSetting::LowLatency, QStringLiteral("not on this system"));
}
#endif

} // namespace

PosixSerialDevice::PosixSerialDevice(QObject* parent) : SerialDevice(parent) {}

PosixSerialDevice::~PosixSerialDevice() {
    close();
}

Result<void, PortFailure> PosixSerialDevice::open(const QString& path,
                                                  const LineSettings& settings) {
    close();
    const QByteArray p = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting for carrier and later reads and writes from blocking
    // the event loop. O_NOCTTY keeps the port from becoming our controlling terminal, and
    // O_CLOEXEC keeps child processes from inheriting it and holding the lock.
    const int fd = ::open(p.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        const PortError kind = err == ENOENT || err == ENODEV || err == ENXIO ? PortError::Missing
                               : err == EBUSY                                 ? PortError::Busy
                               : err == EACCES || err == EPERM                ? PortError::Denied
                                                                              : PortError::Other;
        return failed(PortFailure{kind, system_text(err)});
    }
    // Checked before configure(), so a port in use by another program keeps its line settings.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || locked_by_other_program(path)) {
        ::close(fd);
        return failed(PortFailure{PortError::Busy, QStringLiteral("in use by another program")});
    }
    ::ioctl(fd, TIOCEXCL); // keeps other users out; not fatal where refused
    if (!configure(fd, settings)) {
        const QString why = system_text(errno);
        ::close(fd);
        return failed(PortFailure{PortError::BadSettings, why});
    }
    // Both run before fd_ is set, so a refusal listener called from here still finds the device
    // closed.
    if (settings.rs485) set_rs485(fd, path, *settings.rs485);
    if (settings.low_latency) set_low_latency(fd, path);
    fd_ = fd;
    in_.clear();
    out_.clear();
    read_notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(read_notifier_, &QSocketNotifier::activated, this, &PosixSerialDevice::on_readable);
    return {};
}

// The notifiers go before the descriptor they watch. Unsent output is dropped, but in_ is kept:
// bytes that came before a hang-up can be read until the next open() clears them.
void PosixSerialDevice::close() {
    if (fd_ < 0) return;
    delete read_notifier_;
    delete write_notifier_;
    read_notifier_ = write_notifier_ = nullptr;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_); // also releases the flock
    fd_ = -1;
    out_.clear();
}

QByteArray PosixSerialDevice::read_all() {
    QByteArray out;
    out.swap(in_);
    return out;
}

// Bytes wait in two places, the kernel's queue and in_; both must be emptied or old input would
// pass for new.
void PosixSerialDevice::discard_input() {
    if (fd_ < 0) return;
    ::tcflush(fd_, TCIFLUSH);
    in_.clear();
}

// True means that the bytes were taken, not that they have left. False means that the port was
// closed already or that this write failed, in which case lost has been emitted before the return.
bool PosixSerialDevice::write(const QByteArray& bytes) {
    if (fd_ < 0) return false;
    out_ += bytes;
    on_writable();
    return fd_ >= 0;
}

void PosixSerialDevice::on_writable() {
    while (fd_ >= 0 && !out_.isEmpty()) {
        const auto n = ::write(fd_, out_.constData(), static_cast<size_t>(out_.size()));
        if (n > 0) {
            // A write may take only part: if 5 of 8 bytes go, the other 3 stay at the front for
            // the next round.
            out_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return hang_up(system_text(errno));
        break; // the line is full: wait until it can take more
    }
    if (fd_ < 0) return;
    // The notifier lives only while output waits; on a line that can take more it would wake the
    // event loop again and again.
    if (out_.isEmpty()) {
        delete write_notifier_;
        write_notifier_ = nullptr;
    } else if (!write_notifier_) {
        write_notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
        connect(write_notifier_, &QSocketNotifier::activated, this,
                &PosixSerialDevice::on_writable);
    }
}

void PosixSerialDevice::on_readable() {
    if (drain()) emit ready_read();
}

bool PosixSerialDevice::drain() {
    if (fd_ < 0) return false;
    bool got = false;
    char buf[4096];
    for (;;) {
        const auto n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            // A limit of 0 or less means none. With a limit of 4096 and 4000 bytes held, a read of
            // 200 keeps 96 and drops the rest, yet still counts as input.
            const qint64 room = limit_ > 0 ? limit_ - in_.size() : n;
            if (room > 0) in_.append(buf, static_cast<qsizetype>(std::min<qint64>(n, room)));
            got = true;
            if (n < static_cast<ssize_t>(sizeof buf)) break; // drained; the notifier tells of more
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A raw tty reads 0 when it is empty; but woken as readable with
        // nothing to read, it has hung up.
        if (n == 0 && got) break;
        if (n < 0 && errno == EAGAIN) break;
        hang_up(n == 0 ? QStringLiteral("hang-up") : system_text(errno));
        return false;
    }
    return got;
}

// Closing first lets a listener of lost see the device closed and open it again.
void PosixSerialDevice::hang_up(const QString& text) {
    close();
    emit lost(text);
}

} // namespace dpm::link
