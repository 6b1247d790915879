#include "agent/store_folder.h"

#include <QDir>

namespace dpm::agent {

QString default_store_folder(const QProcessEnvironment& env) {
    const QString systemd = env.value(QStringLiteral("STATE_DIRECTORY"));
    if (!systemd.isEmpty()) return systemd.section(QLatin1Char(':'), 0, 0);
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    const QString state = env.value(QStringLiteral("XDG_STATE_HOME"));
    if (QDir::isAbsolutePath(state)) return QDir(state).filePath(QStringLiteral("dpm-agent"));
    const QString home = env.value(QStringLiteral("HOME"), QDir::homePath());
    return QDir(home).filePath(QStringLiteral(".local/state/dpm-agent"));
}

} // namespace dpm::agent
