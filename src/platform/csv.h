#pragma once
// CSV as Excel reads it: fields separated by commas, quoted when needed.

#include <QString>
#include <QStringList>

namespace dpm::platform {

// One field: quoted (inner quotes doubled) when it holds a comma, a quote or a line break.
QString csv_field(const QString& text);
// The fields of one line such fields make.
QStringList csv_fields(const QString& line);

} // namespace dpm::platform
