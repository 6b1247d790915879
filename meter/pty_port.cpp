/*
 * Opens a pseudo-terminal pair, sets its slave side to raw mode and, if asked, puts a symlink to
 * it at a chosen path. A step of open() that fails goes through one local helper, which releases
 * what was already opened and returns the reason. close() resets the descriptors and the link, so
 * the destructor may run it again after an explicit call.
 */
#include "pty_port.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace dpm::meter {

PtyPort::~PtyPort() {
    close();
}

Result<void> PtyPort::open(const QString& link) {
    auto failed = [this](const char* what) {
        // The text is built before close(), whose system calls may overwrite errno.
        const QString why = QStringLiteral("%1: %2").arg(
            QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        close();
        return dpm::failed(why);
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0) return failed("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return failed("unlockpt");
    const char* name = ::ptsname(master_);
    if (!name) return failed("ptsname");
    slave_path_ = QString::fromLocal8Bit(name);
    // Holding the slave open ourselves keeps the master from reporting a hang-up whenever no
    // client has it open.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0) return failed("open slave");
    // Raw line: no echo of the meter's replies, no line editing. At 9600 bit/s
    // until the client sets its rate, as a meter's line comes up.
    termios tio{};
    if (::tcgetattr(slave_, &tio) != 0) return failed("tcgetattr");
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0) return failed("tcsetattr");

    if (!link.isEmpty()) {
        const QByteArray l = QFile::encodeName(link);
        const QFileInfo info(link);
        if (info.isSymLink())
            ::unlink(l.constData());
        else if (info.exists()) {
            // No system call failed here, so errno is set by hand for the helper's message.
            errno = EEXIST;
            return failed("link path exists and is no symlink");
        }
        if (::symlink(name, l.constData()) != 0) return failed("symlink");
        // Remembered only once the symlink exists, so close() after a failure above doesn't delete
        // a file that was already at that path.
        link_ = link;
    }
    return {};
}

void PtyPort::close() {
    if (!link_.isEmpty()) {
        ::unlink(QFile::encodeName(link_).constData());
        link_.clear();
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
}

} // namespace dpm::meter
