#include "shell/settings_file.h"

#include "app/endpoint.h"
#include "app/frame_gap.h"
#include "app/preferences.h"
#include "link/line.h"
#include "platform/number_format.h"
#include "shell/link_bar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace dpm::shell {

namespace {
constexpr int kTitleRow = 10;
constexpr int kFirstSlotRow = 20;
// The three spare slots after them: a reader of before leaves them as they are.
constexpr int kGapRow = kFirstSlotRow + 3;
constexpr int kTcpProtocolRow = kFirstSlotRow + 4;
constexpr int kRs485Row = kFirstSlotRow + 5;
constexpr int kSaveDirRow = 30;
constexpr int kJournalRow = 31;
// The TCP link's address and port, kept across restarts in rows of their own.
constexpr int kTcpHostRow = 32;
constexpr int kTcpPortRow = 33;
constexpr int kLowLatencyRow = 34;
const QString kFileName = QStringLiteral("para.vts");

bool writable_dir(const QString& dir) {
    QTemporaryFile probe(dir + QStringLiteral("/.dpm-write-test-XXXXXX"));
    return probe.open();
}

// Why a settings file could not be read, in the operator's words: the
// workbook's own reasons are written for a log, in English.
QString unreadable_reason(const QString& path, bool loaded) {
    if (loaded) return QCoreApplication::translate("dpm::shell", "没有工作表");
    const QFileInfo file(path);
    if (!file.isFile()) return QCoreApplication::translate("dpm::shell", "不是普通文件");
    if (!file.isReadable()) return QCoreApplication::translate("dpm::shell", "无权读取");
    if (file.size() > platform::Workbook::kMaxFileBytes)
        return QCoreApplication::translate("dpm::shell", "文件过大");
    return QCoreApplication::translate("dpm::shell", "内容无法识别");
}
// "BEFORE,AFTER" in ms, as dpm-cli's --rs485= takes them.
std::optional<link::Rs485Mode> rs485_of(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(','));
    if (parts.size() != 2) return std::nullopt;
    bool before_ok = false, after_ok = false;
    const int before = parts[0].trimmed().toInt(&before_ok);
    const int after = parts[1].trimmed().toInt(&after_ok);
    if (!before_ok || !after_ok) return std::nullopt;
    return link::Rs485Mode::from(before, after);
}

QString rs485_text(const std::optional<link::Rs485Mode>& mode) {
    if (!mode) return {};
    return QString::number(mode->delay_before_ms()) + QLatin1Char(',') +
           QString::number(mode->delay_after_ms());
}
} // namespace

QString SettingsFile::locate(const QString& program_dir, const QString& config_dir) {
    // An installed program (its data in ../share/dpm) keeps its settings in the
    // user's config folder even where it could write its own (as root in /usr/bin).
    const bool installed =
        QFileInfo::exists(QDir(program_dir).filePath(QStringLiteral("../share/dpm/data.vts")));
    if (!installed && writable_dir(program_dir)) return program_dir + QLatin1Char('/') + kFileName;
    QDir().mkpath(config_dir);
    return config_dir + QLatin1Char('/') + kFileName;
}

QString SettingsFile::default_save_dir() {
    // Many Linux homes have no Documents folder: a folder that does not
    // exist is no default to keep.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

int SettingsFile::number(int row) const {
    return platform::round_even(platform::leading_number(sheet_.text(1, row, 1)));
}

void SettingsFile::defaults(LinkBar& bar, app::Preferences& preferences) {
    sheet_.clear();
    sheet_.add_sheet(QStringLiteral("Sheet1"));
    bar.select(kAddressBox, 0);
    bar.select(kPortBox, 0);
    bar.select(kBaudBox, 0);
    preferences.set_main_title({});
    preferences.set_export_folder(default_save_dir());
    preferences.set_journal(false);
}

bool SettingsFile::load(LinkBar& bar, link::Line& line, app::Preferences& preferences) {
    set_aside_.clear();
    bool read = false;
    if (QFileInfo::exists(path_)) {
        const auto loaded = sheet_.load(path_);
        read = loaded.ok() && sheet_.sheet_count() >= 1;
        if (!read) {
            // Never overwritten unseen: the operator may want it back.
            const QString reason = unreadable_reason(path_, loaded.ok());
            const QString bad = path_ + QStringLiteral(".bad");
            QFile::remove(bad);
            const bool kept = QFile::rename(path_, bad);
            set_aside_ = QCoreApplication::translate("dpm::shell",
                                                     "设置文件无法读取（%1），已使用默认设置。")
                             .arg(reason);
            if (kept)
                set_aside_ += QCoreApplication::translate("dpm::shell", "\n原文件已另存为：") + bad;
        }
    }
    link::LinkSettings s = line.settings();
    if (!read) {
        defaults(bar, preferences);
        s = line.settings();
        s.gap_ms = 0;
        s.tcp_protocol = link::TcpProtocol::RtuOverTcp;
        s.rs485.reset();
        s.low_latency = false;
    } else {
        // A file of before these rows keeps the bar's own address and port
        // (set first: the boxes below tell the widget).
        if (const QString host = sheet_.text(1, kTcpHostRow, 1).trimmed(); !host.isEmpty())
            bar.set_ip_text(host);
        if (const QString port = sheet_.text(1, kTcpPortRow, 1).trimmed(); !port.isEmpty())
            bar.set_port_text(port);
        // An address the meter cannot have (0 reaches every meter) is not taken.
        s.address =
            link::DeviceAddress::from(number(kFirstSlotRow)).value_or(link::DeviceAddress());
        bar.show_text(kAddressBox, QString::number(s.address.value()));
        // A position beyond the list keeps the selection.
        bar.show_selection(kPortBox, std::max(number(kFirstSlotRow + 1), 0));
        s.baud = number(kFirstSlotRow + 2);
        if (s.baud == 0) s.baud = 9600;
        bar.show_text(kBaudBox, QString::number(s.baud));
        // A file of before this row, or a gap outside the range, adds none.
        s.gap_ms = app::gap_from(number(kGapRow)).value_or(0);
        // A file of before these rows: RTU over TCP, the serial port as the system set it.
        s.tcp_protocol = app::protocol_from_name(sheet_.text(1, kTcpProtocolRow, 1).trimmed())
                             .value_or(link::TcpProtocol::RtuOverTcp);
        s.rs485 = rs485_of(sheet_.text(1, kRs485Row, 1));
        s.low_latency = sheet_.text(1, kLowLatencyRow, 1).trimmed() == QLatin1String("1");
        preferences.set_export_folder(sheet_.text(1, kSaveDirRow, 1));
        preferences.set_journal(sheet_.text(1, kJournalRow, 1).trimmed() == QLatin1String("1"));
    }
    if (auto n = LinkBar::port_number(bar.box(kPortBox).text)) s.com_port = *n;
    line.set_settings(s);
    // Once more through the bar, so that its widget shows the gap read.
    bar.set_gap_ms(s.gap_ms);
    return read;
}

Result<void> SettingsFile::save(const LinkBar& bar, const link::Line& line,
                                const app::Preferences& preferences) {
    const link::LinkSettings& s = line.settings();
    if (sheet_.sheet_count() < 1) sheet_.add_sheet(QStringLiteral("Sheet1"));
    sheet_.set_text(1, kTitleRow, 1, preferences.main_title());
    sheet_.set_text(1, kFirstSlotRow, 1, QString::number(s.address.value()));
    sheet_.set_text(1, kFirstSlotRow + 1, 1, QString::number(bar.box(kPortBox).selected));
    sheet_.set_text(1, kFirstSlotRow + 2, 1, QString::number(s.baud));
    sheet_.set_text(1, kGapRow, 1, QString::number(s.gap_ms));
    sheet_.set_text(1, kTcpProtocolRow, 1, app::protocol_name(s.tcp_protocol));
    sheet_.set_text(1, kRs485Row, 1, rs485_text(s.rs485));
    sheet_.set_text(1, kSaveDirRow, 1, preferences.export_folder());
    sheet_.set_text(1, kJournalRow, 1,
                    preferences.journal() ? QStringLiteral("1") : QStringLiteral("0"));
    sheet_.set_text(1, kTcpHostRow, 1, bar.ip_text());
    sheet_.set_text(1, kTcpPortRow, 1, bar.port_text());
    sheet_.set_text(1, kLowLatencyRow, 1,
                    s.low_latency ? QStringLiteral("1") : QStringLiteral("0"));
    return sheet_.save(path_);
}

} // namespace dpm::shell
