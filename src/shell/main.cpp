// dpm: the desktop tool.

#include "app/app_context.h"
#include "installation_options.h"
#include "meter_image.h"
#include "meter_server.h"
#include "platform/dialog_prompt.h"
#include "platform/language.h"
#include "shell/main_window.h"
#include "shell/settings_file.h"
#include "shell/single_instance.h"
#include "ui/progress_dialog.h"

#include "dpm_version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QEventLoop>
#include <QLocale>
#include <QScreen>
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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dpm"));
    // No display name: the platform would append it to every window's caption.

    QCoreApplication::setApplicationVersion(QStringLiteral(DPM_VERSION));
    const QCommandLineOption lang_option(
        QStringLiteral("lang"),
        QStringLiteral("The interface language: zh (Chinese) or en (English). Default: the "
                       "system's language (English for an English locale, else Chinese)."),
        QStringLiteral("language"));
    const QCommandLineOption export_lang_option(
        QStringLiteral("export-lang"),
        QStringLiteral("The language of sheet names and headers in exported files: zh "
                       "(default, as files are exchanged between sites) or en."),
        QStringLiteral("language"));
    // The language first: Qt's own texts of the command line (--help, an unknown
    // option) speak it too. The full parse below reports what is wrong.
    QCommandLineParser languages;
    languages.addOptions({lang_option, export_lang_option});
    static_cast<void>(languages.parse(QCoreApplication::arguments()));
    const auto language_of = [&languages](const QCommandLineOption& option,
                                          platform::Language otherwise) {
        return languages.isSet(option) ? platform::parse_language(languages.value(option))
                                       : std::optional(otherwise);
    };
    const auto language =
        language_of(lang_option, platform::preferred_language(QLocale::system().uiLanguages()));
    const auto export_language = language_of(export_lang_option, platform::Language::Chinese);
    if (!language || !export_language) {
        std::fprintf(stderr, "dpm: --lang and --export-lang take zh or en\n");
        return 2;
    }
    platform::Translations translations;
    if (const auto used =
            translations.use(*language, *export_language, QCoreApplication::applicationDirPath());
        !used)
        std::fprintf(stderr, "dpm: %s\n", qPrintable(used.error()));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Service and data tool for a three-phase digital power meter (Modbus RTU)."));
    cli.addHelpOption();
    cli.addVersionOption();
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Start a virtual meter and use it as COM99."));
    const QCommandLineOption advanced(QStringLiteral("advanced"),
                                      QStringLiteral("Show the TCP link and the records button."));
    const QCommandLineOption demo_faults_option(
        QStringLiteral("demo-fault-rate"),
        QStringLiteral("With --demo: the share of requests (0..1) the virtual meter answers "
                       "with a fault, to see the traffic monitor at work."),
        QStringLiteral("rate"));
    cli.addOptions({demo, advanced, demo_faults_option, lang_option, export_lang_option});
    // With --demo: what the virtual meter measures (a wiring fault, a distorted supply, ...).
    const meter::InstallationOptions installation_options;
    cli.addOptions(installation_options.all());
    cli.process(app);
    const auto installation = meter::read_installation(cli, installation_options);
    if (!installation) {
        std::fprintf(stderr, "dpm: %s\n", qPrintable(installation.error()));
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
    if (cli.isSet(demo)) {
        meter::set_installation(*installation);
        demo_image = std::make_unique<meter::MeterImage>(meter::RecordMemory{500, 424, -1});
        demo_faults = std::make_unique<meter::FaultPlan>();
        if (cli.isSet(demo_faults_option))
            demo_faults->random(std::clamp(cli.value(demo_faults_option).toDouble(), 0.0, 1.0),
                                static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()), 1500);
        demo_meter =
            std::make_unique<meter::MeterServer>(*demo_image, *demo_faults, meter::ServerOptions{});
        const QString link_path = demo_dir.filePath(QStringLiteral("meter"));
        if (const auto opened = demo_meter->open_pty(link_path))
            app_context.ports.set(kDemoPort, link_path,
                                  QCoreApplication::translate("dpm::shell", "虚拟仪表"));
        else
            qWarning("demo meter: %s", qPrintable(opened.error()));
    }

    int code = 0;
    {
        shell::MainWindow window(app_context, settings_path, {cli.isSet(advanced)});
        // Messages sit over the main window; the wait dialog steps aside while one is open.
        prompt.set_parent(&window);
        prompt.set_presence_hook([&window](bool open) { window.set_prompt_open(open); });
        window.load();
        if (demo_meter) {
            const int index = static_cast<int>(
                window.link_bar().box(shell::kPortBox).items.indexOf(QStringLiteral("COM99")));
            window.link_bar().select(shell::kPortBox, index);
        }
        // Without a window manager (a bare X server) maximising does nothing; take the screen.
        if (const QScreen* screen = window.screen())
            window.setGeometry(screen->availableGeometry());
        window.showMaximized();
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
