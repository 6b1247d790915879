#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>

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

} // namespace dpm::platform
