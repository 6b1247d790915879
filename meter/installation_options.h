#pragma once
// The command-line options that give the virtual meter an installation fault
// or a supply to show, shared by dpm-meter and the desktop tool's demo mode.

#include "meter_values.h"
#include "platform/result.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

namespace dpm::meter {

struct InstallationOptions {
    QCommandLineOption wiring{
        QStringLiteral("wiring"),
        QStringLiteral("An installation fault the meter measures: "
                       "ct-reversed:B, swap:AB, lost-voltage:C (repeatable, one of each kind)."),
        QStringLiteral("FAULT")};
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

    QList<QCommandLineOption> all() const { return {wiring, frequency, thd_u, unbalance}; }
};

// The installation the parsed options describe, or what is wrong with them.
Result<Installation> read_installation(const QCommandLineParser& cli,
                                       const InstallationOptions& options);

} // namespace dpm::meter
