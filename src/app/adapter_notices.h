#pragma once
// Tells the operator, once for each port, of an adapter setting its device
// did not take (the RS-485 mode, the low-latency mode; a pseudo-terminal
// takes neither). The device tells of it at every opening and the line works
// on without it, so one word is enough; what one opening refused is told
// together, once the exchange waits.

#include "link/serial_device.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <utility>

namespace dpm::app {

class AdapterNotices {
public:
    using Tell = std::function<void(const QStringList& texts)>;
    // Hears the devices' refusals while it lives.
    explicit AdapterNotices(Tell tell);
    ~AdapterNotices();
    AdapterNotices(const AdapterNotices&) = delete;
    AdapterNotices& operator=(const AdapterNotices&) = delete;

    // "串口/dev/pts/3不支持RS-485模式（...），按普通串口继续通讯"
    static QString text(const link::AdapterRefusal& refusal);

private:
    void heard(const link::AdapterRefusal& refusal);

    Tell tell_;
    std::set<std::pair<QString, link::AdapterSetting>> told_;
    QStringList pending_;
    QObject context_; // of the pending tell: it goes with us
    link::RefusalListener previous_;
};

} // namespace dpm::app
