#include "shell/runtime_folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dpm::shell {

namespace {
// The name Qt itself falls back to, so a copy started with the variable
// and one started without it still find each other's lock.
QString fallback_path() {
    const uid_t uid = ::geteuid();
    const passwd* user = ::getpwuid(uid);
    const QString name =
        user && user->pw_name ? QFile::decodeName(user->pw_name) : QString::number(uid);
    return QDir::tempPath() + QStringLiteral("/runtime-") + name;
}
} // namespace

bool provide_runtime_folder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return true;
    const QByteArray path = QFile::encodeName(fallback_path());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    // A folder someone else made in a shared /tmp is no private folder of ours.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0) return false;
    return qputenv("XDG_RUNTIME_DIR", path);
}

} // namespace dpm::shell
