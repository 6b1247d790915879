#pragma once
// Writes a workbook as a real .xlsx file (every sheet, in order) through
// libxlsxwriter in constant-memory mode. Cells kept as numbers are written as
// numbers with their pattern's Excel format, so Excel shows the same text.

#include "platform/result.h"

#include <QDateTime>
#include <QDir>
#include <QString>

#include <functional>

namespace dpm::platform {

class Workbook;

// `progress(done, total)` is called every few thousand rows; returning false cancels.
// Removes the temporary files an export killed in the middle left in
// `folder` (".NAME.xlsx.XXXXXX", older than an hour); each export does this
// in the folder it writes to.
void remove_stale_temporaries(const QDir& folder,
                              const QDateTime& now = QDateTime::currentDateTime());

Result<void> write_xlsx(const Workbook& book, const QString& path,
                        const std::function<bool(qint64, qint64)>& progress = {});

// "######0.00" -> "0.00": the Excel format that shows the same digits.
QString excel_format(const QString& pattern);

} // namespace dpm::platform
