#pragma once
// The command-line options that give the virtual meter an installation fault
// or a supply to show, shared by dpm-meter and the desktop tool's demo mode.
// A fault given with an address is that meter's alone (one meter of a bus);
// without one, every meter's.

#include "meter_values.h"
#include "platform/result.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

#include <map>

namespace dpm::meter {

class MeterServer;

struct InstallationOptions {
    QCommandLineOption wiring{
        QStringLiteral("wiring"),
        QStringLiteral("An installation fault the meters measure: ct-reversed:B, swap:AB, "
                       "lost-voltage:C; ADDR:FAULT (3:ct-reversed:B) for the meter at ADDR "
                       "only (repeatable, one of each kind a meter)."),
        QStringLiteral("[ADDR:]FAULT")};
    QCommandLineOption ct_factor{
        QStringLiteral("ct-factor"),
        QStringLiteral("A current transformer ratio set wrong in the meter: its currents, "
                       "powers and energies read FACTOR times what flows (40: a 5/5 A "
                       "transformer set up as 200/5; 0.025: a 200/5 A one set up as 5/5). "
                       "ADDR:FACTOR for the meter at ADDR only (repeatable)."),
        QStringLiteral("[ADDR:]FACTOR")};
    QCommandLineOption frequency{QStringLiteral("frequency"),
                                 QStringLiteral("Supply frequency (default 50)."),
                                 QStringLiteral("HZ"), QStringLiteral("50")};
    QCommandLineOption thd_u{QStringLiteral("thd-u"),
                             QStringLiteral("Voltage distortion THD-U in percent, spread over "
                                            "the orders a rectifier load draws (0..30)."),
                             QStringLiteral("PERCENT"), QStringLiteral("0")};
    QCommandLineOption unbalance{
        QStringLiteral("unbalance"),
        QStringLiteral("Voltage unbalance in percent: phase A this much "
                       "above the mean, B and C half of it below (0..20)."),
        QStringLiteral("PERCENT"), QStringLiteral("0")};

    QList<QCommandLineOption> all() const {
        return {wiring, ct_factor, frequency, thd_u, unbalance};
    }
};

// What the meters of a line measure: the supply and the faults every meter
// has, and of a meter given faults of its own, those with its own added.
struct Installations {
    Installation common;
    std::map<int, Installation> own; // by address
    const Installation& of(int address) const {
        const auto it = own.find(address);
        return it != own.end() ? it->second : common;
    }
};

// The installations the parsed options describe, or what is wrong with them.
Result<Installations> read_installations(const QCommandLineParser& cli,
                                         const InstallationOptions& options);
// Adds `fault` ("ct-reversed:B", "swap:AB", "lost-voltage:C", or one of those
// after "ADDR:") to `installations`; the reason when it is not understood or
// gives a meter a second fault of a kind.
Result<void> add_wiring(Installations& installations, const QString& fault);
// Adds a ratio set wrong ("40", or "ADDR:40").
Result<void> add_ct_factor(Installations& installations, const QString& factor);

// Makes the installations those of `server`'s meters: each address's own for
// its meter, the common one for the others (and for any meter made later);
// the reason, and nothing changed, when an address has no meter on the line.
Result<void> install(const Installations& installations, MeterServer& server);

} // namespace dpm::meter
