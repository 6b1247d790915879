/*
 * Turns the installation options into one common installation plus a copy for each address that
 * has faults of its own, and hands them to the meters of a server. read_installations() sets the
 * supply first, then adds the faults meant for every meter, then those with an address, because a
 * meter's copy is taken from the common one when its address first turns up. install() comes last,
 * since it takes a server to tell which addresses have a meter.
 */
#include "installation_options.h"

#include "meter_server.h"

#include <QStringList>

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

// "3:REST" as 3 and REST; "REST" as 0 and REST.
std::pair<int, QString> split_address(const QString& text, int fields_without) {
    // The number of fields tells whether an address is there. With fields_without 2, ct-reversed:B
    // has two parts and names no meter, while 3:ct-reversed:B has three and gives 3. An address
    // that is no number becomes -1, which the callers refuse.
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != fields_without + 1) return {0, text};
    bool ok = false;
    const int address = parts[0].toInt(&ok);
    return {ok ? address : -1, parts.mid(1).join(QLatin1Char(':'))};
}

// The meters `address` names: all (0) or the one.
std::vector<Installation*> meters_named(Installations& all, int address) {
    if (address == 0) {
        // Addresses that already have a copy are changed along with the common one, as they no
        // longer follow it. The pointers hold because a std::map does not move its elements.
        std::vector<Installation*> every{&all.common};
        for (auto& [a, own] : all.own)
            every.push_back(&own);
        return every;
    }
    // A meter's own starts from what every meter has.
    return {&all.own.try_emplace(address, all.common).first->second};
}

// A fault taken over from the common installation counts too: after ct-reversed:B for all,
// 3:ct-reversed:A is a second one for meter 3.
bool same_kind_twice(const Installation& a, const Installation& b) {
    return (a.ct_reversed && b.ct_reversed) || (a.swap_a && b.swap_a) ||
           (a.lost_voltage && b.lost_voltage);
}

} // namespace

Result<void> add_wiring(Installations& all, const QString& text) {
    const auto [address, fault_text] = split_address(text, 2);
    // Parsed into a scratch installation first, so that text and clashes are checked before a
    // fault is added to any meter.
    Installation fault;
    if (address < 0 || address > 247 || !parse_wiring(fault_text, fault))
        return failed(QStringLiteral("--wiring: not understood: ") + text);
    const std::vector<Installation*> meters = meters_named(all, address);
    // A meter holds one fault of each kind: a second would silently replace the first.
    for (const Installation* meter : meters)
        if (same_kind_twice(*meter, fault))
            return failed(QStringLiteral("--wiring: one fault of each kind: ") + text);
    for (Installation* meter : meters)
        parse_wiring(fault_text, *meter);
    return {};
}

Result<void> add_ct_factor(Installations& all, const QString& text) {
    const auto [address, factor_text] = split_address(text, 1);
    bool ok = false;
    const double factor = factor_text.toDouble(&ok);
    // The range is written as a negated match so that NaN, which fails every comparison, is
    // refused too.
    if (address < 0 || address > 247 || !ok || !(factor >= 0.001 && factor <= 1000))
        return failed(QStringLiteral("--ct-factor takes [ADDR:]FACTOR, FACTOR 0.001..1000: ") +
                      text);
    const std::vector<Installation*> meters = meters_named(all, address);
    // A factor of exactly 1.0 counts as no ratio set yet.
    for (const Installation* meter : meters)
        if (meter->ct_factor != 1.0)
            return failed(QStringLiteral("--ct-factor: one ratio a meter: ") + text);
    for (Installation* meter : meters)
        meter->ct_factor = factor;
    return {};
}

Result<Installations> read_installations(const QCommandLineParser& cli,
                                         const InstallationOptions& options) {
    Installations all;
    const auto frequency = number_within(cli, options.frequency, 40, 70);
    if (!frequency) return failed(QStringLiteral("--frequency takes 40..70 Hz"));
    const auto thd_u = number_within(cli, options.thd_u, 0, 30);
    if (!thd_u) return failed(QStringLiteral("--thd-u takes 0..30 percent"));
    const auto unbalance = number_within(cli, options.unbalance, 0, 20);
    if (!unbalance) return failed(QStringLiteral("--unbalance takes 0..20 percent"));
    // The supply first: a meter's own installation starts from it.
    all.common.frequency = *frequency;
    all.common.thd_u = *thd_u;
    all.common.unbalance = *unbalance;
    // The faults of every meter before those of one, whatever their order.
    for (const bool own : {false, true}) {
        // The first pass takes options without an address, the second the rest: 3:swap:AB followed
        // by ct-reversed:B still gives meter 3 both faults. An unreadable address is -1, so it
        // falls into the second pass and is refused there.
        for (const QString& w : cli.values(options.wiring))
            if ((split_address(w, 2).first != 0) == own)
                if (const auto added = add_wiring(all, w); !added) return failed(added.error());
        for (const QString& f : cli.values(options.ct_factor))
            if ((split_address(f, 1).first != 0) == own)
                if (const auto added = add_ct_factor(all, f); !added) return failed(added.error());
    }
    return all;
}

// All addresses are checked before the first meter is changed, and the range comes before the
// cast, since 259 would wrap to 3.
Result<void> install(const Installations& installations, MeterServer& server) {
    for (const auto& [address, own] : installations.own)
        if (address < 1 || address > 247 || !server.image_at(static_cast<std::uint8_t>(address)))
            return failed(
                QStringLiteral("--wiring, --ct-factor: no meter at address %1").arg(address));
    set_installation(installations.common);
    std::vector<std::uint8_t> addresses{server.options().address};
    addresses.insert(addresses.end(), server.options().more_addresses.begin(),
                     server.options().more_addresses.end());
    for (const std::uint8_t address : addresses)
        if (MeterImage* image = server.image_at(address))
            image->set_installation(installations.of(address));
    return {};
}

} // namespace dpm::meter
