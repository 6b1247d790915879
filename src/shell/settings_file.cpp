#include "shell/settings_file.h"

#include "link/link_state.h"
#include "platform/number_format.h"
#include "shell/link_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace dpm::shell {

namespace {
constexpr int kTitleRow = 10;
constexpr int kFirstSlotRow = 20;
constexpr int kSaveDirRow = 30;
constexpr int kJournalRow = 31;
const QString kFileName = QStringLiteral("para.vts");

bool writable_dir(const QString& dir) {
    QTemporaryFile probe(dir + QStringLiteral("/.dpm-write-test-XXXXXX"));
    return probe.open();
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

void SettingsFile::defaults(LinkBar& bar, SharedTexts& texts) {
    sheet_.clear();
    sheet_.add_sheet(QStringLiteral("Sheet1"));
    bar.select(kAddressBox, 0);
    bar.select(kPortBox, 0);
    bar.select(kBaudBox, 0);
    texts.main_title.clear();
    texts.save_dir = default_save_dir();
    texts.journal = false;
}

bool SettingsFile::load(LinkBar& bar, link::LinkState& state, SharedTexts& texts) {
    bool read = QFileInfo::exists(path_) && sheet_.load(path_) && sheet_.sheet_count() >= 1;
    if (!read) {
        defaults(bar, texts);
    } else {
        for (int i = 0; i < 6; ++i)
            state.para[static_cast<std::size_t>(i)] = number(kFirstSlotRow + i);
        bar.show_text(kAddressBox, QString::number(state.para[0]));
        if (state.para[1] < 0) state.para[1] = 0;
        bar.show_selection(kPortBox,
                           state.para[1]); // a position beyond the list keeps the selection
        if (state.para[2] == 0) state.para[2] = 9600;
        bar.show_text(kBaudBox, QString::number(state.para[2]));
        texts.save_dir = sheet_.text(1, kSaveDirRow, 1);
        texts.journal = sheet_.text(1, kJournalRow, 1).trimmed() == QLatin1String("1");
    }
    if (auto n = LinkBar::port_number(bar.box(kPortBox).text)) state.para[1] = *n;
    return read;
}

bool SettingsFile::save(const LinkBar& bar, const link::LinkState& state,
                        const SharedTexts& texts) {
    if (sheet_.sheet_count() < 1) sheet_.add_sheet(QStringLiteral("Sheet1"));
    sheet_.set_text(1, kTitleRow, 1, texts.main_title);
    for (int i = 0; i < 3; ++i)
        sheet_.set_text(1, kFirstSlotRow + i, 1,
                        QString::number(state.para[static_cast<std::size_t>(i)]));
    sheet_.set_text(1, kFirstSlotRow + 1, 1, QString::number(bar.box(kPortBox).selected));
    sheet_.set_text(1, kSaveDirRow, 1, texts.save_dir);
    sheet_.set_text(1, kJournalRow, 1, texts.journal ? QStringLiteral("1") : QStringLiteral("0"));
    return sheet_.save(path_);
}

} // namespace dpm::shell
