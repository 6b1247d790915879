#pragma once
// Where the agent keeps its poll store when its configuration names no
// folder: the state folder systemd gives a service (StateDirectory=, as
// $STATE_DIRECTORY; the first when it names several), else the user's state
// folder ($XDG_STATE_HOME/dpm-agent, ~/.local/state/dpm-agent by default).

#include <QProcessEnvironment>
#include <QString>

namespace dpm::agent {

QString
default_store_folder(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

} // namespace dpm::agent
