// The settings file from any bytes, read as the program reads it at start,
// written back at exit and read again: the link settings survive the trip.

#include "shell/settings_file.h"
#include "app/frame_gap.h"
#include "app/preferences.h"
#include "fuzz_support.h"
#include "link/line.h"
#include "link/port_directory.h"
#include "link/traffic_log.h"
#include "platform/prompt.h"
#include "shell/link_bar.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace dpm;

namespace {

// Answers at once with a refusal or no file, without ever suspending: nobody is there to click,
// and a prompt that waited would stall the run.
class Silent : public platform::Prompt {
public:
    QCoro::Task<> message(QString, QString) override { co_return; }
    QCoro::Task<bool> ok_cancel(QString, QString) override { co_return false; }
    QCoro::Task<bool> retry_cancel(QString, QString) override { co_return false; }
    QCoro::Task<std::optional<QString>> save_file(platform::SaveRequest) override {
        co_return std::nullopt;
    }
};

// Held by value so that it outlives the Start it came from: the second one is read from a
// temporary that is gone when its statement ends.
struct Loaded {
    link::LinkSettings settings;
    QString title, save_dir;
};

// The program's start: a fresh line, its link bar and preferences from the file.
struct Start {
    Start(const QString& path, const link::PortDirectory& ports, platform::Prompt& prompt)
        : line(ports, traffic), bar(line, prompt), file(path) {
        // The ports go in first, so that load() works on a bar whose list is already filled.
        bar.fill_ports(ports);
        file.load(bar, line, preferences);
    }
    Loaded loaded() const {
        return {line.settings(), preferences.main_title(), preferences.export_folder()};
    }
    // Declaration order matters here: members are built from top to bottom, and line takes
    // traffic, then bar takes line. They are destroyed in reverse, so none outlives what it was
    // given.
    link::TrafficLog traffic;
    link::Line line;
    shell::LinkBar bar;
    app::Preferences preferences;
    shell::SettingsFile file;
};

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
    static link::PortDirectory ports;
    static Silent prompt;
    const QString path = dir.filePath(QStringLiteral("para.vts"));
    {
        // The inner block closes the file, which flushes it, before Start reads the same path.
        // Truncate drops what the previous input left there.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    Start start(path, ports, prompt);
    const Loaded first = start.loaded();
    const int address = first.settings.address.value();
    // Modbus gives single devices 1 to 247 and keeps 0 for broadcast, so a load that let 0 or 248
    // through would fail here.
    fuzz::require(address >= 1 && address <= 247, "the address is a meter's, never a broadcast");
    fuzz::require(first.settings.gap_ms >= 0 && first.settings.gap_ms <= app::kGapLastMs,
                  "the gap is one a line is given");
    fuzz::require(start.file.save(start.bar, start.line, start.preferences).ok(),
                  "the settings are written back");
    // A fresh Start shares no line, bar or preferences with the first, so what it holds had to
    // come through the saved file.
    const Loaded second = Start(path, ports, prompt).loaded();
    // Compared with what the first load settled on, not with the input's bytes, which may be no
    // valid settings at all.
    fuzz::require(first.settings.address == second.settings.address &&
                      first.settings.baud == second.settings.baud &&
                      first.settings.gap_ms == second.settings.gap_ms &&
                      first.title == second.title && first.save_dir == second.save_dir,
                  "address, baud rate, gap, title and folder survive a save");
    return 0;
}
