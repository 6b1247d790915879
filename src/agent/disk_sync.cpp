/*
 * Runs fdatasync on one worker thread, so the caller's event loop does not block on the disk. The
 * job leaves its outcome under the mutex and queues tell() to this object's thread, which emits
 * synced; wait() blocks and delivers the same outcome directly. There is room for one outcome, so
 * a new start() belongs after the last one was told.
 */
#include "agent/disk_sync.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace dpm::agent {

DiskSync::DiskSync(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
}

DiskSync::~DiskSync() {
    // The job uses this object's members, so it must end before they go.
    pool_.waitForDone();
}

void DiskSync::start(const std::vector<int>& fds, std::uint64_t token) {
    std::vector<int> copies;
    copies.reserve(fds.size());
    QString error;
    for (int fd : fds) {
        // The job owns and closes these copies, so the caller may close its own descriptors
        // meanwhile. A failed copy is reported, yet the others are still synced.
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            error = QString::fromLocal8Bit(std::strerror(errno));
        else
            copies.push_back(copy);
    }
    busy_ = true;
    pool_.start([this, copies = std::move(copies), token, error]() mutable {
        std::uint64_t made = 0;
        for (int fd : copies) {
            // A folder is synced with fsync; fdatasync is the same there.
            if (::fdatasync(fd) != 0 && error.isEmpty())
                error = QString::fromLocal8Bit(std::strerror(errno));
            ++made;
            ::close(fd);
        }
        {
            const std::lock_guard lock(mutex_);
            outcome_ = Outcome{token, error, made};
        }
        QMetaObject::invokeMethod(this, &DiskSync::tell, Qt::QueuedConnection);
    });
}

void DiskSync::wait() {
    pool_.waitForDone();
    tell();
}

void DiskSync::tell() {
    std::optional<Outcome> o;
    {
        const std::lock_guard lock(mutex_);
        o.swap(outcome_);
    }
    if (!o) return; // told already, by wait()
    busy_ = false;
    syncs_ += o->syncs;
    emit synced(o->token, o->error);
}

} // namespace dpm::agent
