/*
 * Finds a folder that exists for a given path, and reads whole files up to a size limit.
 */
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace dpm::platform {

QString existing_folder(const QString& path) {
    if (path.isEmpty()) return QDir::homePath();
    QString p = QDir::cleanPath(QDir(path).absolutePath());
    // Climbs one level at a time: /a/b/c with only /a present gives /a, and a path to a file gives
    // its folder. The root is its own parent, which ends the loop.
    while (!QFileInfo(p).isDir()) {
        const QString parent = QFileInfo(p).absolutePath();
        if (parent == p) return QDir::homePath();
        p = parent;
    }
    return p;
}

Result<QByteArray> read_small_file(const QString& path, qint64 max_bytes) {
    // The type is tested before open(), because opening a FIFO can already block.
    if (!path.startsWith(QLatin1Char(':'))) {
        std::error_code ec;
        const std::filesystem::path p(QFile::encodeName(path).toStdString());
        if (!std::filesystem::is_regular_file(p, ec))
            return failed(std::filesystem::exists(p, ec) ? QStringLiteral("not a regular file")
                                                         : QStringLiteral("no such file"));
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return failed(f.errorString());
    // Read in pieces: asking for the whole limit at once would allocate it for every file.
    const QString too_large = QStringLiteral("larger than %1 bytes").arg(max_bytes);
    if (f.size() > max_bytes) return failed(too_large);
    QByteArray out;
    // The size reported above may not hold while reading, so the loop stops by itself once past
    // the limit, at most one piece over.
    while (out.size() <= max_bytes) {
        const QByteArray piece = f.read(64 * 1024);
        if (piece.isEmpty()) break;
        out.append(piece);
    }
    if (out.size() > max_bytes) return failed(too_large);
    return out;
}

} // namespace dpm::platform
