#pragma once
// The history journal (off unless the operator turns it on): every history
// row of every sheet, as a poll writes it, appended to one CSV file a day in
// the export folder as it was when the journal was switched on (an export
// elsewhere later does not move the day's rows), "数据日志(YYMMDD).csv" (UTF-8 with a byte order
// mark, so Excel opens it), with the history grid's header. Written and synced to disk after each
// poll, so a crash or a power cut loses at most the poll in progress. A folder that cannot be
// written is reported once; polling goes on. Only a file of ours is added to: a link in the day
// file's place, anything but a regular file, or a file that begins as no journal does is left
// as it is, reported like a folder that cannot be written.

#include "link/link_settings.h"
#include "platform/clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace dpm::platform {
class Prompt;
class Workbook;
} // namespace dpm::platform

namespace dpm::measure {

class HistoryJournal : public QObject {
    Q_OBJECT
public:
    HistoryJournal(const platform::Workbook& history, platform::Prompt& prompt,
                   platform::Clock clock, std::function<QString()> folder,
                   QObject* parent = nullptr);

    // Switching on takes the folder the journal writes to until it is switched off.
    void set_enabled(bool on);
    bool enabled() const { return enabled_; }
    // A meter of a bus: a file of its own, "数据日志(YYMMDD)地址N.csv" (with the
    // line's tag before "地址" when several lines are polled), every line
    // beginning with the address.
    void set_meter(link::DeviceAddress address, const QString& line_tag = {});
    // Today's file in the folder.
    QString path() const;
    // Appends history row `row` of every sheet; false (reported once) when not written.
    bool append(int row);
    // Polls whose rows could not be written since the journal was made.
    int failed_polls() const { return failed_polls_; }
    // After a poll: the row goes in when the poll read everything and the journal is on.
    void polled(bool ok, int row) {
        if (ok && enabled_) append(row);
    }

private:
    const platform::Workbook& history_;
    platform::Prompt& prompt_;
    platform::Clock clock_;
    std::function<QString()> folder_;
    QString fixed_folder_;
    std::optional<link::DeviceAddress> address_; // none: the one meter of the window
    QString line_tag_;
    bool enabled_ = false;
    bool failure_reported_ = false;
    int failed_polls_ = 0;
};

// History row `row` of `sheet` as one CSV line: `first`, then its 27 cells.
QString history_csv_line(const platform::Workbook& history, int sheet, int row,
                         const QString& first);
// A label of the history grid as a CSV header cell: the grid breaks some
// labels over two lines ("无功功率(Var)\n"), a header line holds none.
QString history_header_cell(const QString& label);
// The history grid's header as one CSV line: `first`, then its 27 labels.
QString history_csv_header(const platform::Workbook& history, const QString& first);

} // namespace dpm::measure
