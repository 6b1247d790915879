#pragma once
// fdatasync off the event loop: the store's group commit hands over the
// files its appends since the last sync went to and hears back when they
// are on the disk. A sync on a slow card takes tens of milliseconds, which
// the thread that keeps the RTU lines' silences and time-outs must not wait.
// One sync runs at a time; what is appended meanwhile goes into the next.

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace dpm::agent {

class DiskSync : public QObject {
    Q_OBJECT
public:
    explicit DiskSync(QObject* parent = nullptr);
    ~DiskSync() override; // waits for a sync under way

    bool busy() const { return busy_; }
    // Syncs copies of `fds` (taken here, so the caller may close its own)
    // on the worker; synced(token, error) follows from the event loop.
    void start(const std::vector<int>& fds, std::uint64_t token);
    // Waits for the sync under way and tells its end now (for closing and flushing).
    void wait();
    // fdatasync calls made, by the worker and by the store itself.
    std::uint64_t syncs() const { return syncs_; }
    void count_sync() { ++syncs_; }

signals:
    // error: empty when every file reached the disk.
    void synced(std::uint64_t token, QString error);

private:
    void tell();

    QThreadPool pool_;
    bool busy_ = false;
    std::uint64_t syncs_ = 0;
    std::mutex mutex_;
    struct Outcome {
        std::uint64_t token;
        QString error;
        std::uint64_t syncs;
    };
    std::optional<Outcome> outcome_; // set by the worker, under mutex_
};

} // namespace dpm::agent
