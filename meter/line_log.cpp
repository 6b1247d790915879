/*
 * Appends frames to a log file as text, one line each. open() has to succeed before write() has an
 * effect; the descriptor, -1 while nothing is open, belongs to the object and is closed by the
 * next open() or the destructor.
 */
#include "line_log.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dpm::meter {

Result<void> LineLog::open(const QString& path) {
    // The old log is closed first, so a failed open() leaves no log at all and not the previous
    // one.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the call from hanging on a FIFO that nobody reads. The file type is checked
    // afterwards on the descriptor, so the check concerns the very file that was opened.
    const int fd =
        ::open(name.constData(),
               O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        const char* why = errno == ELOOP ? "is a symlink" : std::strerror(errno);
        return failed(QStringLiteral("--log %1: %2").arg(path, QString::fromLocal8Bit(why)));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(QStringLiteral("--log %1: not a regular file").arg(path));
    }
    fd_ = fd;
    if (st.st_size == 0) {
        static const char kHeader[] = "# time_s\tline\tdirection\tgap_ms\tbytes\tverdict\n";
        // A log that cannot be written loses lines; the meter goes on.
        [[maybe_unused]] const auto written = ::write(fd, kHeader, sizeof kHeader - 1);
    }
    return {};
}

LineLog::~LineLog() {
    if (fd_ >= 0) ::close(fd_);
}

QByteArray log_line(const QString& line, const LineFrame& frame, qint64 origin_ns) {
    QByteArray out =
        QByteArray::number(static_cast<double>(frame.start_ns - origin_ns) / 1e9, 'f', 6);
    out += '\t';
    out += line.toUtf8();
    out += '\t';
    out += direction_name(frame.direction);
    out += '\t';
    out += frame.gap_ns ? QByteArray::number(static_cast<double>(*frame.gap_ns) / 1e6, 'f', 3)
                        : QByteArray("-");
    out += '\t';
    out += QByteArray(reinterpret_cast<const char*>(frame.bytes.data()),
                      static_cast<qsizetype>(frame.bytes.size()))
               .toHex(' ')
               .toUpper();
    out += '\t';
    out += verdict_name(frame.verdict);
    return out;
}

void LineLog::write(const QString& line, const LineFrame& frame, qint64 origin_ns) {
    if (fd_ < 0) return;
    const QByteArray text = log_line(line, frame, origin_ns) + '\n';
    // One write a line: lines stay whole even when the meter is killed.
    [[maybe_unused]] const auto written =
        ::write(fd_, text.constData(), static_cast<size_t>(text.size()));
}

} // namespace dpm::meter
