#pragma once
// Where the agent's parts tell what happened: one line of text at a time
// (the service's journal, a test's list).

#include <QString>

#include <functional>

namespace dpm::agent {

using Log = std::function<void(const QString&)>;

} // namespace dpm::agent
