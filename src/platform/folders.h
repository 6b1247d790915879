#pragma once
// Folders the operator is offered.

#include "platform/result.h"

#include <QString>

namespace dpm::platform {

// `path` when it exists, else its nearest existing parent; the home folder
// for an empty path or when nothing of it exists.
QString existing_folder(const QString& path);

} // namespace dpm::platform

#include <QByteArray>

namespace dpm::platform {

// Reads a small file of ours (settings, templates, the port map): only a
// regular file (a FIFO would block, /dev/zero never end) of at most
// `max_bytes`; false with the reason otherwise. Resource paths (":/...") are
// read as they are.
Result<QByteArray> read_small_file(const QString& path, qint64 max_bytes);

} // namespace dpm::platform
