/*
 * Appends the rows of one poll to a CSV file of the day. append() builds the whole text in memory,
 * adding the byte order mark and header for a new file, writes it in one call, then flushes and
 * syncs it. path() is worked out afresh at each append, so the first one after midnight starts a
 * new file.
 */
#include "measure/history_journal.h"

#include "measure/regular_block.h"
#include "platform/csv.h"
#include "platform/number_format.h"
#include "platform/prompt.h"
#include "platform/workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace dpm::measure {

QString history_csv_line(const platform::Workbook& history, int sheet, int row,
                         const QString& first) {
    QString l = platform::csv_field(first);
    for (int c = 1; c <= kHistoryColumns; ++c)
        l += QLatin1Char(',') + platform::csv_field(history.text(sheet, row, c));
    return l;
}

// The history and the prompt are held by reference and must outlive the journal.
HistoryJournal::HistoryJournal(const platform::Workbook& history, platform::Prompt& prompt,
                               platform::Clock clock, std::function<QString()> folder,
                               QObject* parent)
    : QObject(parent), history_(history), prompt_(prompt), clock_(std::move(clock)),
      folder_(std::move(folder)) {}

void HistoryJournal::set_enabled(bool on) {
    // Only the change from off to on takes the folder; a repeated on keeps the one in use.
    if (on && !enabled_) fixed_folder_ = folder_();
    enabled_ = on;
}

void HistoryJournal::set_meter(int address, const QString& line_tag) {
    address_ = address;
    line_tag_ = line_tag;
}

QString HistoryJournal::path() const {
    const QString meter =
        address_ > 0 ? line_tag_ + QStringLiteral("地址") + QString::number(address_) : QString();
    return QDir(enabled_ ? fixed_folder_ : folder_())
        .filePath(QStringLiteral("数据日志") +
                  platform::format_stamp(clock_(), QStringLiteral("(YYMMDD)")) + meter +
                  QStringLiteral(".csv"));
}

bool HistoryJournal::append(int row) {
    const QString file_path = path();
    QFile file(file_path);
    QByteArray text;
    // An empty file counts as new: a failed first write is cut back to size 0, and the next
    // attempt must write the header again.
    const bool is_new = !file.exists() || file.size() == 0;
    auto line = [&](int sheet, int r, const QString& first, const QString& address) {
        if (address_ > 0) text += address.toUtf8() + ',';
        text += history_csv_line(history_, sheet, r, first).toUtf8() + "\r\n";
    };
    const QString address = QString::number(address_);
    if (is_new) {
        text += "\xEF\xBB\xBF"; // Excel reads the file as UTF-8 only with the mark
        line(1, 1, QStringLiteral("数据表"), QStringLiteral("地址"));
    }
    for (int s = 1; s <= kSheets; ++s)
        line(s, row, history_.sheet_name(s), address);
    const qint64 before = is_new ? 0 : file.size();
    const QFileInfo info(file_path);
    // A directory, pipe or device at this path is refused before open(), which could block on a
    // pipe.
    const bool regular = !info.exists() || info.isFile();
    bool ok = regular && file.open(QIODevice::WriteOnly | QIODevice::Append) &&
              file.write(text) == text.size() && file.flush();
    if (!ok && file.isOpen()) file.resize(before); // no half line for the next poll to follow
#ifdef Q_OS_UNIX
    ok = ok && ::fsync(file.handle()) == 0; // on the disk before the next poll
#endif
    // Read before close(), which clears the error text.
    const QString reason = regular ? file.errorString() : tr("不是普通文件");
    file.close();
    if (ok) {
        // A success arms the report again, so a later failure is told once more.
        failure_reported_ = false;
        return true;
    }
    ++failed_polls_;
    if (!failure_reported_) {
        failure_reported_ = true;
        prompt_.message(tr("无法写入数据日志：") + file_path + QLatin1Char('\n') + reason +
                        tr("\n巡检继续进行。"));
    }
    return false;
}

} // namespace dpm::measure
