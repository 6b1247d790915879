#include "platform/regular_file.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dpm::platform {

namespace {
QString not_regular() {
    return QStringLiteral("not a regular file");
}
} // namespace

#ifdef Q_OS_UNIX

namespace {
// What it is instead, so a person sees at once why it was not read.
QString not_regular(mode_t mode) {
    const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISDIR(mode)  ? "a folder"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : nullptr;
    return kind ? QLatin1String(kind) + QStringLiteral(", ") + not_regular() : not_regular();
}
} // namespace

Result<void> open_regular_for_reading(QFile& file, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Looked at before it is opened: opening a device has effects of its own.
    if (::stat(name.constData(), &st) != 0) return failed(qt_error_string(errno));
    if (!S_ISREG(st.st_mode)) return failed(not_regular(st.st_mode));
    // The name may have changed since: the open does not wait, and what it
    // opened is looked at again.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failed(qt_error_string(errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(not_regular(st.st_mode));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(file.errorString());
    }
    return {};
}

Result<void, AppendFailure> open_regular_for_append(QFile& file, const QString& path,
                                                    qint64* size_before) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return failed(AppendFailure{AppendRefusal::SymbolicLink, {}});
        if (!S_ISREG(st.st_mode)) return failed(AppendFailure{AppendRefusal::NotRegular, {}});
    }
    // O_NOFOLLOW: a link put there since the look is refused by the open itself.
    const int fd =
        ::open(name.constData(),
               O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ELOOP) return failed(AppendFailure{AppendRefusal::SymbolicLink, {}});
        return failed(AppendFailure{AppendRefusal::CannotOpen, qt_error_string(errno)});
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(AppendFailure{AppendRefusal::NotRegular, {}});
    }
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(AppendFailure{AppendRefusal::CannotOpen, file.errorString()});
    }
    if (size_before) *size_before = st.st_size;
    return {};
}

#else

// Elsewhere no FIFO waits under a file's name; links are looked at by name.
Result<void> open_regular_for_reading(QFile& file, const QString& path) {
    if (!QFileInfo(path).isFile()) return failed(not_regular());
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) return failed(file.errorString());
    return {};
}

Result<void, AppendFailure> open_regular_for_append(QFile& file, const QString& path,
                                                    qint64* size_before) {
    const QFileInfo info(path);
    if (info.isSymLink()) return failed(AppendFailure{AppendRefusal::SymbolicLink, {}});
    if (info.exists() && !info.isFile())
        return failed(AppendFailure{AppendRefusal::NotRegular, {}});
    file.setFileName(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return failed(AppendFailure{AppendRefusal::CannotOpen, file.errorString()});
    if (size_before) *size_before = file.size();
    return {};
}

#endif

Result<QByteArray> read_regular_file(const QString& path, qint64 max_bytes) {
    QFile file;
    if (auto opened = open_regular_for_reading(file, path); !opened) return failed(opened.error());
    // One byte more than allowed tells a file that is too large, whatever
    // its size said when it was opened.
    QByteArray bytes = file.read(max_bytes + 1);
    if (file.error() != QFileDevice::NoError) return failed(file.errorString());
    if (bytes.size() > max_bytes)
        return failed(QStringLiteral("larger than %1 bytes").arg(max_bytes));
    return bytes;
}

} // namespace dpm::platform
