// The parameter window's full read and all-rows write against a meter paced
// at the line rate, as ratios to the time the line must take for their
// exchanges (counter "x_wire": their bytes at 10 bits each and t3.5 before
// and after each request, exchange_wire_seconds).
//
// Read: 40 exchanges, the page select 13 + 8 bytes, three identification
// reads 3 x (8 + 11), 36 values 36 x (8 + 9): 690 bytes. Write: 37
// exchanges, the page select 13 + 8 and 36 values 36 x (13 + 8): 777 bytes.
// A write sends only values read from the meter or entered, so one read
// before the timed writes fills the form, as the operator reads before
// changing a value.

#include "bench_context.h"
#include "line_count.h"
#include "meter_process.h"
#include "params/parameter_tool.h"
#include "platform/prompt.h"
#include "smoke.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace dpm;

namespace {

constexpr bench::Exchanges kRead{690, 40};
constexpr bench::Exchanges kWrite{777, 37};

void params_paced(benchmark::State& st) {
    const int baud = static_cast<int>(st.range(0));
    const bool write = st.range(1) != 0;
    MeterProcess meter({QStringLiteral("--baud"), QString::number(baud)});
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    bench::Context context(meter.link(), baud);
    const auto form = std::make_shared<params::ParameterForm>();
    form->apply_preset(params::Preset::All);
    if (write && !bench::run(new params::ParameterTool(context.app, form,
                                                       params::ParameterTool::Action::Read)))
        return st.SkipWithError(meter.failed("read before the writes failed").c_str());
    const auto action =
        write ? params::ParameterTool::Action::Write : params::ParameterTool::Action::Read;
    const bench::LineCount line(context.app.traffic, [&] { return meter.report(); });
    QElapsedTimer clock;
    clock.start();
    for (auto _ : st)
        if (!bench::run(new params::ParameterTool(context.app, form, action)))
            return st.SkipWithError(meter.failed("action failed").c_str());
    bench::against_wire(st, clock, line, write ? kWrite : kRead, baud);
}
BENCHMARK(params_paced)
    ->ArgNames({"baud", "write"})
    ->Args({9600, 0})
    ->Args({9600, 1})
    ->Args({115200, 0})
    ->Args({115200, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(bench::min_time<3>);

} // namespace

int main(int argc, char** argv) {
    // A headless tool needs no GLib integration; Qt's own dispatcher wakes faster.
    qputenv("QT_NO_GLIB", "1");
    return dpm::bench::run_benchmarks<QCoreApplication>(argc, argv);
}
