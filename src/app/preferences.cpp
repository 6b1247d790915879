/*
 * Turns an exported file's path into the next start folder; an empty path changes nothing.
 */
#include "app/preferences.h"

#include <QFileInfo>

namespace dpm::app {

void Preferences::remember(const QString& exported_file) {
    if (!exported_file.isEmpty()) export_folder_ = QFileInfo(exported_file).absolutePath();
}

} // namespace dpm::app
