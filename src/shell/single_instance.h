#pragma once
// One running copy per user: a lock file in the user's runtime folder, held
// for the life of the process (the kernel drops it if the process dies).

#include <QLockFile>
#include <QString>

#include <memory>

namespace dpm::shell {

class SingleInstance {
public:
    // False when another copy holds the lock.
    bool acquire(const QString& lock_path);
    static QString default_lock_path();

private:
    std::unique_ptr<QLockFile> lock_;
};

} // namespace dpm::shell
