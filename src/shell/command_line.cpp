/*
 * Turns the program's arguments into a StartOptions, or into a reason in words when they cannot be
 * used together or read. The option objects are built once as members, and add_options puts the
 * same set on both full parsers, so prints_only and read agree on what counts as a known option.
 * read goes over the arguments twice: a first pass picks out the two languages, so that the
 * translations are in use before the second pass, which may print help or an error and end the
 * program. The meters' installations and the demo's addresses are then checked by value, which the
 * parser itself does not do.
 */
#include "shell/command_line.h"

#include "dpm_version.h"
#include "link/address_list.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cstdio>

namespace dpm::shell {

// The third argument, the value's name, is what makes an option take a value. --demo, --advanced
// and --demo-panel have none and are plain flags.
CommandLine::CommandLine()
    : lang_(QStringLiteral("lang"),
            QStringLiteral("The interface language: zh (Chinese) or en (English). Default: the "
                           "system's language (English for an English locale, else Chinese)."),
            QStringLiteral("language")),
      export_lang_(QStringLiteral("export-lang"),
                   QStringLiteral("The language of sheet names and headers in exported files: zh "
                                  "(default, as files are exchanged between sites) or en."),
                   QStringLiteral("language")),
      demo_(QStringLiteral("demo"), QStringLiteral("Start a virtual meter and use it as COM99.")),
      advanced_(QStringLiteral("advanced"),
                QStringLiteral("Show the TCP link and the records button.")),
      demo_faults_(QStringLiteral("demo-fault-rate"),
                   QStringLiteral("With --demo: the share of requests (0..1) the virtual meter "
                                  "answers with a fault, to see the traffic monitor at work."),
                   QStringLiteral("rate")),
      demo_addresses_(QStringLiteral("demo-addresses"),
                      QStringLiteral("Demo mode with several virtual meters on the line, e.g. "
                                     "1-8 or 1,3,5-7; --wiring ADDR:FAULT and --ct-factor "
                                     "ADDR:FACTOR give one of them a fault."),
                      QStringLiteral("list")),
      demo_panel_(QStringLiteral("demo-panel"),
                  QStringLiteral("Demo mode with a panel of eight meters, addresses 1-8: meter 3 "
                                 "with the current transformer of B reversed, meter 5 reading "
                                 "40 times the current (its ratio set 40 times the "
                                 "transformer's).")) {}

// Expects a parser that does not have these options yet. A new option member must join the list
// here too: otherwise both parsers reject it as unknown, and isSet answers false for it.
void CommandLine::add_options(QCommandLineParser& parser) const {
    // Qt words the help and version options as they are added: after the translations.
    parser.setApplicationDescription(QStringLiteral(
        "Service and data tool for a three-phase digital power meter (Modbus RTU)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(
        {demo_, demo_addresses_, demo_panel_, advanced_, demo_faults_, lang_, export_lang_});
    parser.addOptions(installation_.all());
}

// Uses parse, which reports back, and not process, which prints and exits; so it can run before
// there is an application object. As parse expects, `arguments` starts with the program's name,
// e.g. {"dpm", "--version"}.
bool CommandLine::prints_only(const QStringList& arguments) const {
    QCommandLineParser parser;
    add_options(parser);
    // A wrong option is told by the full parse, which needs no display either.
    if (!parser.parse(arguments)) return true;
    // Qt adds these options itself, so they are asked for by name. A short form counts as well: -h
    // is found under "help".
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
           parser.isSet(QStringLiteral("version"));
}

// `app` must exist by now: the arguments, the program's folder and process all depend on it.
Result<StartOptions> CommandLine::read(QCoreApplication& app,
                                       platform::Translations& translations) const {
    QCoreApplication::setApplicationName(QStringLiteral("dpm"));
    // No display name: the platform would append it to every window's caption.
    QCoreApplication::setApplicationVersion(QStringLiteral(DPM_VERSION));

    // The language first: Qt's own texts of the command line (--help, an
    // unknown option) speak it too. The full parse below reports what is wrong.
    QCommandLineParser languages;
    // This parser knows two options, so any other makes parse return false; the languages are
    // collected all the same. With "--demo-addresses 1-8 --lang en" the first option is noted as
    // unknown, 1-8 passes as a positional argument and en is still found.
    languages.addOptions({lang_, export_lang_});
    static_cast<void>(languages.parse(QCoreApplication::arguments()));
    // An option that is absent gives `otherwise`; one with an unreadable value gives an empty
    // result, so a mistyped language is refused below and not taken for the default.
    const auto language_of = [&languages](const QCommandLineOption& option,
                                          platform::Language otherwise) {
        return languages.isSet(option) ? platform::parse_language(languages.value(option))
                                       : std::optional(otherwise);
    };
    const auto language =
        language_of(lang_, platform::preferred_language(QLocale::system().uiLanguages()));
    const auto export_language = language_of(export_lang_, platform::Language::Chinese);
    if (!language || !export_language)
        return failed(QStringLiteral("--lang and --export-lang take zh or en"));
    // A failure here does not stop the start: the reason goes to stderr and reading goes on.
    if (const auto used =
            translations.use(*language, *export_language, QCoreApplication::applicationDirPath());
        !used)
        std::fprintf(stderr, "dpm: %s\n", qPrintable(used.error()));

    QCommandLineParser parser;
    add_options(parser);
    parser.process(app);
    auto installations = meter::read_installations(parser, installation_);
    if (!installations) return failed(installations.error());
    StartOptions options;
    options.demo =
        parser.isSet(demo_) || parser.isSet(demo_addresses_) || parser.isSet(demo_panel_);
    // Both options set the address list, and the second would overwrite the first, so the pair is
    // refused.
    if (parser.isSet(demo_addresses_) && parser.isSet(demo_panel_))
        return failed(QStringLiteral("give --demo-addresses or --demo-panel"));
    if (parser.isSet(demo_addresses_)) {
        const auto list = link::parse_address_list(parser.value(demo_addresses_).toStdString());
        // An empty list is refused too, so the options returned hold at least one demo address.
        if (!list || list->empty())
            return failed(QStringLiteral("--demo-addresses takes a list such as 1-8 or 1,3,5-7"));
        options.demo_addresses = *list;
    }
    if (parser.isSet(demo_panel_)) {
        options.demo_addresses = {1, 2, 3, 4, 5, 6, 7, 8};
        // Runs after read_installations, so the panel's two faults come on top of what the command
        // line gave. Both calls are made while the list is built, before the loop checks the first
        // result.
        for (const auto& add :
             {meter::add_wiring(*installations, QStringLiteral("3:ct-reversed:B")),
              meter::add_ct_factor(*installations, QStringLiteral("5:40"))})
            if (!add) return failed(QStringLiteral("--demo-panel: ") + add.error());
    }
    options.advanced = parser.isSet(advanced_);
    // Out-of-range rates are pulled to the nearest end: 1.5 becomes 1.0. Without the option the
    // field stays empty, which differs from a given rate of 0.
    if (parser.isSet(demo_faults_))
        options.demo_fault_rate = std::clamp(parser.value(demo_faults_).toDouble(), 0.0, 1.0);
    options.installations = *installations;
    return options;
}

} // namespace dpm::shell
