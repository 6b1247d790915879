#pragma once
// dpm's command line: the options, the interface and export languages
// (taken first, so Qt's own texts of --help speak the interface's language),
// and what the start needs of them. --help and --version only print, and
// need no display: the caller gives them a QCoreApplication.

#include "installation_options.h"
#include "platform/language.h"

#include <QCommandLineParser>

#include <cstdint>
#include <optional>
#include <vector>

namespace dpm::shell {

struct StartOptions {
    bool demo = false;
    bool advanced = false;
    std::optional<double> demo_fault_rate; // 0..1
    // The demo's meters: one at address 1, or a bus of them.
    std::vector<std::uint8_t> demo_addresses{1};
    meter::Installations installations;
};

class CommandLine {
public:
    CommandLine();

    // True when the arguments ask for --help, --help-all or --version, or
    // are wrong: either is only printed.
    bool prints_only(const QStringList& arguments) const;
    // Names the application, puts `translations` to use and parses. Help
    // and version are printed and end the program (status 0), as a wrong
    // option does (status 1); other mistakes come back as their reason.
    Result<StartOptions> read(QCoreApplication& app, platform::Translations& translations) const;

private:
    void add_options(QCommandLineParser& parser) const;

    QCommandLineOption lang_;
    QCommandLineOption export_lang_;
    QCommandLineOption demo_;
    QCommandLineOption advanced_;
    QCommandLineOption demo_faults_;
    QCommandLineOption demo_addresses_;
    QCommandLineOption demo_panel_;
    // With --demo: what the virtual meter measures (a wiring fault, a distorted supply, ...).
    meter::InstallationOptions installation_;
};

} // namespace dpm::shell
