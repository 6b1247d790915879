// The parameter window's full read and all-rows write against a meter paced
// at the line rate, as ratios to the wire time of their requests and replies
// (counter "x_wire").
//
// Read: the page select 13 + 8 bytes, three identification reads 3 x (8 + 11),
// 36 values 36 x (8 + 9): 690 bytes. Write: 36 values 36 x (13 + 8): 756 bytes
// (its page select goes out once: the meter stays on page 0 afterwards).
// 10 bits a byte.

#include "bench_context.h"
#include "meter_process.h"
#include "params/parameter_tool.h"
#include "platform/prompt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace dpm;

namespace {

void params_paced(benchmark::State& st) {
    const int baud = static_cast<int>(st.range(0));
    const bool write = st.range(1) != 0;
    MeterProcess meter({QStringLiteral("--baud"), QString::number(baud)});
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    bench::Context context(meter.link(), baud);
    const auto form = std::make_shared<params::ParameterForm>();
    form->apply_preset(params::Preset::All);
    const auto& map = params::parameter_map();
    for (std::size_t r = 0; r < map.size(); ++r)
        if (map[r].fields[0].kind == params::ParamKind::List) form->choose(r, 0, 0);
    const auto action =
        write ? params::ParameterTool::Action::Write : params::ParameterTool::Action::Read;
    const double wire_s = (write ? 756.0 : 690.0) * 10 / baud;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : st)
        if (!bench::run(new params::ParameterTool(context.app, form, action)))
            return st.SkipWithError("action failed");
    const double per_s =
        static_cast<double>(clock.nsecsElapsed()) / 1e9 / static_cast<double>(st.iterations());
    st.counters["wire_ms"] = wire_s * 1000;
    st.counters["x_wire"] = per_s / wire_s;
}
BENCHMARK(params_paced)
    ->ArgNames({"baud", "write"})
    ->Args({9600, 0})
    ->Args({9600, 1})
    ->Args({115200, 0})
    ->Args({115200, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

} // namespace

int main(int argc, char** argv) {
    // A headless tool needs no GLib integration; Qt's own dispatcher wakes faster.
    qputenv("QT_NO_GLIB", "1");
    return dpm::bench::run_benchmarks<QCoreApplication>(argc, argv);
}
