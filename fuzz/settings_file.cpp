// The settings file from any bytes, read as the program reads it at start,
// written back at exit and read again: the link settings survive the trip.

#include "shell/settings_file.h"
#include "fuzz_support.h"
#include "link/shared_link.h"
#include "platform/prompt.h"
#include "shell/link_bar.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>

using namespace dpm;

namespace {

class Silent : public platform::Prompt {
public:
    void message(const QString&, const QString&) override {}
    bool ok_cancel(const QString&, const QString&) override { return false; }
    bool retry_cancel(const QString&, const QString&) override { return false; }
    std::optional<QString> save_file(const platform::SaveRequest&) override { return std::nullopt; }
};

struct Loaded {
    std::array<std::int32_t, 6> para;
    QString title, save_dir;
};

Loaded load(const QString& path, link::SharedLink& link, platform::Prompt& prompt) {
    link.state = {};
    shell::LinkBar bar(link.state, link.tcp, prompt);
    bar.fill_ports(link.ports);
    shell::SharedTexts texts;
    shell::SettingsFile(path).load(bar, link.state, texts);
    return {link.state.para, texts.main_title, texts.save_dir};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_qt(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Saving syncs the file to disk: in memory where the system has such a folder.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/dpm-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/dpm-fuzz-XXXXXX"));
    static link::SharedLink link;
    static Silent prompt;
    const QString path = dir.filePath(QStringLiteral("para.vts"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    link.state = {};
    shell::LinkBar bar(link.state, link.tcp, prompt);
    bar.fill_ports(link.ports);
    shell::SharedTexts texts;
    shell::SettingsFile file(path);
    file.load(bar, link.state, texts);
    const Loaded first{link.state.para, texts.main_title, texts.save_dir};
    fuzz::require(file.save(bar, link.state, texts), "the settings are written back");
    const Loaded second = load(path, link, prompt);
    fuzz::require(first.para[0] == second.para[0] && first.para[2] == second.para[2] &&
                      first.title == second.title && first.save_dir == second.save_dir,
                  "address, baud rate, title and folder survive a save");
    return 0;
}
