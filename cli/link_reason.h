#pragma once
// Why the last transaction of an engine failed, in words for the command
// line: the link's reason and, for a port, which port.

#include "link/engine.h"

namespace dpm::cli {

inline QString link_reason(const link::Engine& engine) {
    using link::LinkError;
    if (engine.last_error() != LinkError::Port) return link::describe(engine.last_error());
    const QString why = link::describe(engine.port_error());
    QString path = engine.port_path();
    if (path.isEmpty()) path = QStringLiteral("COM%1").arg(engine.state().para[1]);
    return why + QStringLiteral(": ") + path;
}

} // namespace dpm::cli
