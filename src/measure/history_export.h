#pragma once
// "保存为Excel" of the main window: the whole history grid (all four sheets)
// as "数据(YYMMDDhhmmss).xlsx". The poll is held while the rows are written.

#include "platform/workbook_export.h"

namespace dpm::measure {

class RegularPoll;

class HistoryExport : public platform::WorkbookExport {
    Q_OBJECT
public:
    HistoryExport(const platform::Workbook& history, RegularPoll& poll, platform::Prompt& prompt,
                  platform::Clock clock = platform::system_clock(), QObject* parent = nullptr);
};

} // namespace dpm::measure
