#include "shell/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace dpm::shell {

bool SingleInstance::acquire(const QString& lock_path) {
    lock_ = std::make_unique<QLockFile>(lock_path);
    lock_->setStaleLockTime(0); // a lock whose owner is gone is taken over, not waited for
    return lock_->tryLock(0);
}

QString SingleInstance::default_lock_path() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir + QStringLiteral("/dpm.lock");
}

} // namespace dpm::shell
