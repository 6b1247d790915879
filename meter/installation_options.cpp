#include "installation_options.h"

namespace dpm::meter {

namespace {
// The option's value as a number within [low, high], or nothing.
std::optional<double> number_within(const QCommandLineParser& cli, const QCommandLineOption& option,
                                    double low, double high) {
    bool ok = false;
    const double value = cli.value(option).toDouble(&ok);
    if (!ok || value < low || value > high) return std::nullopt;
    return value;
}
} // namespace

Result<Installation> read_installation(const QCommandLineParser& cli,
                                       const InstallationOptions& options) {
    Installation installation;
    for (const QString& w : cli.values(options.wiring)) {
        Installation fault;
        if (!parse_wiring(w, fault))
            return failed(QStringLiteral("--wiring: not understood: ") + w);
        // The meter holds one fault of each kind: a second would silently replace the first.
        if ((fault.ct_reversed && installation.ct_reversed) ||
            (fault.swap_a && installation.swap_a) ||
            (fault.lost_voltage && installation.lost_voltage))
            return failed(QStringLiteral("--wiring: one fault of each kind: ") + w);
        parse_wiring(w, installation);
    }
    const auto frequency = number_within(cli, options.frequency, 40, 70);
    if (!frequency) return failed(QStringLiteral("--frequency takes 40..70 Hz"));
    const auto thd_u = number_within(cli, options.thd_u, 0, 30);
    if (!thd_u) return failed(QStringLiteral("--thd-u takes 0..30 percent"));
    const auto unbalance = number_within(cli, options.unbalance, 0, 20);
    if (!unbalance) return failed(QStringLiteral("--unbalance takes 0..20 percent"));
    installation.frequency = *frequency;
    installation.thd_u = *thd_u;
    installation.unbalance = *unbalance;
    return installation;
}

} // namespace dpm::meter
