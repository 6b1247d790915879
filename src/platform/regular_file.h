#pragma once
// Opening a file by a name somebody else may have put something else under:
// a FIFO there must not stop the command until a writer or reader comes, a
// device must not be opened at all (a serial port would drop its lines), and
// a file we add to is never reached through a symbolic link.

#include "platform/result.h"

#include <QString>

class QFile;

namespace dpm::platform {

// Opens `path` for reading when it is a regular file (also through a link:
// reading one harms nothing); the reason otherwise ("a FIFO, not a regular
// file", the system's reason), without the path.
Result<void> open_regular_for_reading(QFile& file, const QString& path);

// The whole of a regular file of at most `max_bytes`: a configuration, a
// password. Never waits on a FIFO or opens a device; a larger file is refused.
Result<QByteArray> read_regular_file(const QString& path, qint64 max_bytes);

enum class AppendRefusal {
    SymbolicLink, // the name is a link, to a file or to nothing
    NotRegular,   // a FIFO, a device, a folder
    CannotOpen,   // the system's reason in `detail`
};
struct AppendFailure {
    AppendRefusal refusal;
    QString detail;
};

// Opens `path` to read and append, making it when missing; `size_before` is
// its size when opened. Only a regular file, never through a link.
Result<void, AppendFailure> open_regular_for_append(QFile& file, const QString& path,
                                                    qint64* size_before);

} // namespace dpm::platform
