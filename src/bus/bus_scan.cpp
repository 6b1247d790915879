/*
 * Walks the rates and, within each, the addresses, rewriting the line's settings before each probe
 * that goes out through the one engine. A short parameter read decides whether a meter is there,
 * and only then is the whole identification read and announced. The settings saved at the start go
 * back after the loops, on an abort too.
 */
#include "bus/bus_scan.h"

#include "params/parameter_tool.h"

namespace dpm::bus {

namespace {
link::EngineOptions scan_engine(int timeout_ms) {
    link::EngineOptions o;
    o.timeout_ms = timeout_ms;
    return o;
}

std::vector<std::uint8_t> every_address() {
    std::vector<std::uint8_t> all;
    for (int a = link::DeviceAddress::kFirst; a <= link::DeviceAddress::kLast; ++a)
        all.push_back(static_cast<std::uint8_t>(a));
    return all;
}
} // namespace

BusScan::BusScan(app::AppContext& app, ScanOptions options)
    : Job(app.jobs, app.prompt), app_(app), options_(std::move(options)),
      engine_(app.line, scan_engine(options_.timeout_ms), this) {
    if (options_.addresses.empty()) options_.addresses = every_address();
}

int BusScan::total() const {
    // With the default options, 5 rates times 247 addresses give 1235 steps.
    return static_cast<int>(options_.rates.size() * options_.addresses.size());
}

QCoro::Task<bool> BusScan::run() {
    const link::LinkSettings before = app_.line.settings();
    int done = 0;
    for (const int rate : options_.rates) {
        for (const std::uint8_t address : options_.addresses) {
            // This leaves the inner loop only; each remaining rate then breaks at its first
            // address, so control still reaches the restore below.
            if (aborted()) break;
            link::LinkSettings s = before;
            s.baud = rate;
            s.address = *link::DeviceAddress::from(address);
            app_.line.set_settings(s);
            const QString model = co_await params::para_call(engine_, 2);
            if (model != params::unanswered_id() && !aborted()) {
                const params::Identification id =
                    co_await params::read_identification(engine_, model);
                const FoundMeter m{address, rate, id.text()};
                meters_.push_back(m);
                emit found(m);
            }
            emit progress(++done, total(), rate, address);
        }
    }
    app_.line.set_settings(before);
    co_return !aborted();
}

} // namespace dpm::bus
