#pragma once
// A pseudo-terminal for the virtual meter: the meter reads and writes the
// master side; clients open the slave side (or a symlink to it) as a serial
// port. The meter keeps its own handle on the slave open, so a client that
// opens and closes the port per exchange never hangs up the master.

#include "platform/result.h"

#include <QString>

namespace dpm::meter {

class PtyPort {
public:
    PtyPort() = default;
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // Creates the pair; with a non-empty `link`, makes it a symlink to the slave.
    Result<void> open(const QString& link);
    void close();
    int master_fd() const { return master_; }
    QString slave_path() const { return slave_path_; }
    QString link_path() const { return link_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString slave_path_;
    QString link_;
};

} // namespace dpm::meter
