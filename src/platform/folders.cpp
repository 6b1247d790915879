#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace dpm::platform {

QString existing_folder(const QString& path) {
    if (path.isEmpty()) return QDir::homePath();
    QString p = QDir::cleanPath(QDir(path).absolutePath());
    while (!QFileInfo(p).isDir()) {
        const QString parent = QFileInfo(p).absolutePath();
        if (parent == p) return QDir::homePath();
        p = parent;
    }
    return p;
}

bool read_small_file(const QString& path, qint64 max_bytes, QByteArray* out, QString* why) {
    if (!path.startsWith(QLatin1Char(':'))) {
        std::error_code ec;
        const std::filesystem::path p(QFile::encodeName(path).toStdString());
        if (!std::filesystem::is_regular_file(p, ec)) {
            *why = std::filesystem::exists(p, ec) ? QStringLiteral("not a regular file")
                                                  : QStringLiteral("no such file");
            return false;
        }
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return false;
    }
    // Read in pieces: asking for the whole limit at once would allocate it for every file.
    if (f.size() > max_bytes) {
        *why = QStringLiteral("larger than %1 bytes").arg(max_bytes);
        return false;
    }
    out->clear();
    while (out->size() <= max_bytes) {
        const QByteArray piece = f.read(64 * 1024);
        if (piece.isEmpty()) break;
        out->append(piece);
    }
    if (out->size() > max_bytes) {
        *why = QStringLiteral("larger than %1 bytes").arg(max_bytes);
        out->clear();
        return false;
    }
    return true;
}

} // namespace dpm::platform
