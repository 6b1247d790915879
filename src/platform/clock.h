#pragma once
// The time behind stamps and export names; tests set it.

#include <QDateTime>

#include <functional>

namespace dpm::platform {

using Clock = std::function<QDateTime()>;
inline Clock system_clock() {
    return [] { return QDateTime::currentDateTime(); };
}

} // namespace dpm::platform
