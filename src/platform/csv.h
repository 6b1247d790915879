#pragma once
// CSV as Excel reads it: fields separated by commas, quoted when needed.

#include <QString>

namespace dpm::platform {

// One field: quoted (inner quotes doubled) when it holds a comma, a quote or a line break.
QString csv_field(const QString& text);

} // namespace dpm::platform
