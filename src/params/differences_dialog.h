#pragma once
// The outcome of "与文件比较" over the parameter window: a table of the fields
// where the meter and the file differ (row, parameter, file, meter).

#include "params/parameter_file.h"

#include <vector>

class QDialog;
class QWidget;

namespace dpm::params {

// Opens the table window-modal over `parent` (deleted when closed) and returns it.
QDialog* show_differences(QWidget* parent, const QString& file,
                          const std::vector<Difference>& differences);

// "电压报警 上限值" for a field of an alarm row, the caption alone for the
// others; in the interface language, as the table shows it.
QString field_caption(std::size_t row, std::size_t field);

} // namespace dpm::params
