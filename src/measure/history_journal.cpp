#include "measure/history_journal.h"

#include "measure/regular_block.h"
#include "platform/csv.h"
#include "platform/number_format.h"
#include "platform/prompt.h"
#include "platform/regular_file.h"
#include "platform/workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

#ifdef Q_OS_UNIX
#include <cerrno>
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

void HistoryJournal::set_meter(link::DeviceAddress address, const QString& line_tag) {
    address_ = address;
    line_tag_ = line_tag;
}

QString HistoryJournal::path() const {
    const QString meter =
        address_ ? line_tag_ + QStringLiteral("地址") + QString::number(address_->value())
                 : QString();
    return QDir(enabled_ ? fixed_folder_ : folder_())
        .filePath(QStringLiteral("数据日志") +
                  platform::format_stamp(clock_(), QStringLiteral("(YYMMDD)")) + meter +
                  QStringLiteral(".csv"));
}

namespace {

constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";

// The first line of a day file as this program writes it: the byte order
// mark, "地址," for a meter of a bus, then the header; and as it wrote it
// before the header lost the line feed of a label.
std::array<QByteArray, 2> journal_starts(const platform::Workbook& history, bool bus_meter) {
    const QByteArray start = kByteOrderMark.toByteArray() +
                             (bus_meter ? QStringLiteral("地址,").toUtf8() : QByteArray());
    const QString first = QStringLiteral("数据表");
    return {start + history_csv_header(history, first).toUtf8() + "\r\n",
            start + history_csv_line(history, 1, 1, first).toUtf8() + "\r\n"};
}

} // namespace

QString history_header_cell(const QString& label) {
    QString cell = label;
    cell.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    cell.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return cell.trimmed();
}

QString history_csv_header(const platform::Workbook& history, const QString& first) {
    QString l = platform::csv_field(first);
    for (int c = 1; c <= kHistoryColumns; ++c)
        l += QLatin1Char(',') + platform::csv_field(history_header_cell(history.text(1, 1, c)));
    return l;
}

bool HistoryJournal::append(int row) {
    const QString file_path = path();
    QFile file;
    qint64 before = 0;
    const auto opened = platform::open_regular_for_append(file, file_path, &before);
    QString reason;
    if (!opened) {
        switch (opened.error().refusal) {
        case platform::AppendRefusal::SymbolicLink:
            reason = tr("是符号链接");
            break;
        case platform::AppendRefusal::NotRegular:
            reason = tr("不是普通文件");
            break;
        case platform::AppendRefusal::CannotOpen:
            reason = opened.error().detail;
            break;
        }
    }
    // A file somebody else wrote under the day's name is theirs, not to be added to.
    const bool is_new = before == 0;
    if (opened && !is_new) {
        const auto starts = journal_starts(history_, address_.has_value());
        const QByteArray head =
            file.seek(0) ? file.read(std::max(starts[0].size(), starts[1].size())) : QByteArray();
        if (!head.startsWith(starts[0]) && !head.startsWith(starts[1]))
            reason = tr("不是本程序的数据日志");
    }
    // A power cut in the middle of a write may have left half a line: the rows begin on a line
    // of their own.
    const bool cut =
        opened && !is_new && reason.isEmpty() && file.seek(before - 1) && file.read(1) != "\n";
    bool ok = opened && reason.isEmpty();
    if (ok) {
        QByteArray text = cut ? QByteArray("\r\n") : QByteArray();
        auto line = [&](const QString& csv) {
            if (address_) text += QByteArray::number(address_->value()) + ',';
            text += csv.toUtf8() + "\r\n";
        };
        if (is_new) {
            // Excel reads the file as UTF-8 only with the mark.
            text += kByteOrderMark.toByteArray();
            text += address_ ? QStringLiteral("地址,").toUtf8() : QByteArray();
            text += history_csv_header(history_, QStringLiteral("数据表")).toUtf8() + "\r\n";
        }
        for (int s = 1; s <= kSheets; ++s)
            line(history_csv_line(history_, s, row, history_.sheet_name(s)));
        ok = file.seek(before) && file.write(text) == text.size() && file.flush();
        if (!ok) {
            reason = file.errorString();
            file.resize(before); // no half line for the next poll to follow
        }
#ifdef Q_OS_UNIX
        if (ok && ::fsync(file.handle()) != 0) { // on the disk before the next poll
            ok = false;
            reason = qt_error_string(errno);
        }
#endif
    }
    file.close();
    if (ok) {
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
