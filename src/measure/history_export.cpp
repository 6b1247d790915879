#include "measure/history_export.h"

#include "measure/regular_poll.h"

namespace dpm::measure {

HistoryExport::HistoryExport(const platform::Workbook& history, RegularPoll& poll,
                             platform::Prompt& prompt, platform::Clock clock, QObject* parent)
    : platform::WorkbookExport(
          history, prompt, std::move(clock),
          {QStringLiteral("数据"), QStringLiteral("导出常规数据成功！")},
          {[&poll] { return poll.running(); }, [&poll](bool on) { poll.set_held(on); }, {}},
          parent) {}

} // namespace dpm::measure
