#pragma once
// Folders the operator is offered.

#include <QString>

namespace dpm::platform {

// `path` when it exists, else its nearest existing parent; the home folder
// for an empty path or when nothing of it exists.
QString existing_folder(const QString& path);

} // namespace dpm::platform
