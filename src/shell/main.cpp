// dpm: the desktop tool.

#include "app/app_context.h"
#include "meter_image.h"
#include "meter_server.h"
#include "platform/dialog_prompt.h"
#include "platform/language.h"
#include "shell/command_line.h"
#include "shell/main_window.h"
#include "shell/runtime_folder.h"
#include "shell/settings_file.h"
#include "shell/single_instance.h"
#include "shell/startup.h"
#include "shell/termination_signals.h"
#include "ui/progress_dialog.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace dpm;

namespace {
constexpr int kDemoPort = 99;

// Closes the windows from the most recently opened to the first.
void Shutdown(bool force) {
    const auto windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if ((*it)->isVisible() && !(*it)->close() && !force) return;
    if (force) QApplication::exit(0);
}
} // namespace

int main(int argc, char** argv) {
    // Before the application object, which reads it.
    shell::provide_runtime_folder();
    shell::CommandLine command_line;
    platform::Translations translations;
    // --help and --version only print: they need no display, so no QApplication.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (command_line.prints_only(arguments)) {
        QCoreApplication app(argc, argv);
        // Prints and ends the program; only a language it does not speak comes back.
        if (const auto read = command_line.read(app, translations); !read) {
            std::fprintf(stderr, "dpm: %s\n", qPrintable(read.error()));
            return 2;
        }
        return 0;
    }

    QApplication app(argc, argv);
    // From the first moment: a session that ends during the start still ends
    // through the close path (the lock below says the program is there).
    shell::TerminationSignals termination;
    const auto options = command_line.read(app, translations);
    if (!options) {
        std::fprintf(stderr, "dpm: %s\n", qPrintable(options.error()));
        return 2;
    }

    shell::SingleInstance instance;
    if (!instance.acquire(shell::SingleInstance::default_lock_path())) return 0;

    // Everything the windows share is built here, once.
    platform::DialogPrompt prompt(nullptr);
    app::AppContext app_context(prompt);
    app_context.ports = link::PortDirectory::discover();
    const QString settings_path = shell::SettingsFile::locate(
        QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));

    // Demo mode: the virtual meter in this process, on a pseudo-terminal.
    QTemporaryDir demo_dir;
    std::unique_ptr<meter::MeterImage> demo_image;
    std::unique_ptr<meter::FaultPlan> demo_faults;
    std::unique_ptr<meter::MeterServer> demo_meter;
    if (options->demo) {
        meter::set_installation(options->installations.common);
        demo_image = std::make_unique<meter::MeterImage>(meter::RecordMemory{500, 424, -1});
        demo_faults = std::make_unique<meter::FaultPlan>();
        if (options->demo_fault_rate)
            demo_faults->random(*options->demo_fault_rate,
                                static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()), 1500);
        meter::ServerOptions bus;
        bus.address = options->demo_addresses.front();
        bus.more_addresses.assign(options->demo_addresses.begin() + 1,
                                  options->demo_addresses.end());
        demo_meter = std::make_unique<meter::MeterServer>(*demo_image, *demo_faults, bus);
        if (const auto installed = meter::install(options->installations, *demo_meter);
            !installed) {
            std::fprintf(stderr, "dpm: %s\n", qPrintable(installed.error()));
            return 2;
        }
        const QString link_path = demo_dir.filePath(QStringLiteral("meter"));
        if (const auto opened = demo_meter->open_pty(link_path))
            app_context.ports.set(kDemoPort, link_path,
                                  QCoreApplication::translate("dpm::shell", "虚拟仪表"));
        else
            qWarning("demo meter: %s", qPrintable(opened.error()));
    }

    int code = 0;
    {
        shell::MainWindow window(app_context, settings_path, {options->advanced});
        // The wait dialog steps aside while a message is open.
        prompt.set_presence_hook([&window](bool open) { window.set_prompt_open(open); });
        // "退出"'s own path, which saves the settings; the windows still open go with it.
        QObject::connect(&termination, &shell::TerminationSignals::received, &window, [&window] {
            window.close();
            QCoreApplication::quit();
        });
        // The large-font warning stands alone, before the window it is about;
        // later messages sit over the main window.
        const auto started = shell::start_main_window(
            window, prompt, shell::gbl_GetFontRes(), [&window, &prompt, demo = !!demo_meter] {
                prompt.set_parent(&window);
                if (!demo) return;
                const int index = static_cast<int>(
                    window.link_bar().box(shell::kPortBox).items.indexOf(QStringLiteral("COM99")));
                window.link_bar().select(shell::kPortBox, index);
            });
        QObject::connect(&app, &QApplication::aboutToQuit, [] { Shutdown(false); });
        code = app.exec();
        prompt.set_presence_hook({});
    }
    // The windows are gone and have aborted their jobs: let those wind down
    // (an export removes its unfinished file) before the context goes.
    app_context.jobs.abort_all();
    if (app_context.jobs.running() > 0) {
        QEventLoop wind_down;
        QObject::connect(&app_context.jobs, &platform::Jobs::all_done, &wind_down,
                         &QEventLoop::quit);
        wind_down.exec();
    }
    return code;
}
