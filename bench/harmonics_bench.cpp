// The harmonics window's acquisition against a meter paced at the line rate,
// as a ratio to the time the line must take for its exchanges (counter
// "x_wire": their bytes at 10 bits each and t3.5 before and after each
// request, exchange_wire_seconds), and one refill of both charts from the
// workbook.
//
// One acquisition is 33 exchanges: lock write 13 + 8, page read 8 + 9,
// release 13 + 8; per phase 10: H (2 registers) 8 + 9, H+2 (16) 8 + 37, two
// 100-register reads 2 x (8 + 205), W (4) 8 + 13, W+4 (2) 8 + 9, four
// 64-register sample blocks 4 x (8 + 133): 1,090 bytes a phase, 3,329 in all.

#include "bench_context.h"
#include "harmonics/harmonic_acquisition.h"
#include "harmonics/harmonic_charts.h"
#include "harmonics/harmonic_layout.h"
#include "line_count.h"
#include "meter_process.h"
#include "platform/prompt.h"
#include "platform/workbook.h"
#include "smoke.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace dpm;

namespace {

constexpr bench::Exchanges kAcquisition{3329, 33};

void acquisition_paced(benchmark::State& st) {
    const int baud = static_cast<int>(st.range(0));
    MeterProcess meter({QStringLiteral("--baud"), QString::number(baud)});
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    bench::Context context(meter.link(), baud);
    const auto book = std::make_shared<platform::Workbook>();
    if (!harmonics::load_harmonic_grid(*book)) return st.SkipWithError("no design grid");
    const bench::LineCount line(context.app.traffic, [&] { return meter.report(); });
    QElapsedTimer clock;
    clock.start();
    for (auto _ : st)
        if (!bench::run(new harmonics::HarmonicAcquisition(context.app, book)))
            return st.SkipWithError(meter.failed("acquisition failed").c_str());
    bench::against_wire(st, clock, line, kAcquisition, baud);
}
BENCHMARK(acquisition_paced)
    ->Arg(9600)
    ->Arg(115200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(bench::min_time<5>);

void chart_refill(benchmark::State& st) {
    MeterProcess meter;
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    bench::Context context(meter.link());
    const auto shared = std::make_shared<platform::Workbook>();
    platform::Workbook& book = *shared;
    if (!harmonics::load_harmonic_grid(book)) return st.SkipWithError("no design grid");
    if (!bench::run(new harmonics::HarmonicAcquisition(context.app, shared)))
        return st.SkipWithError("acquisition failed");
    harmonics::WaveformChart wave;
    harmonics::HarmonicBarChart bars;
    wave.resize(900, 300);
    bars.resize(900, 300);
    wave.show();
    bars.show();
    for (auto _ : st) {
        const auto curves = harmonics::read_curves(book, 2);
        wave.show_phase(curves, 2);
        bars.show_phase(curves, 2);
        wave.replot(QCustomPlot::rpImmediateRefresh);
        bars.replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(chart_refill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return dpm::bench::run_benchmarks<QApplication>(argc, argv);
}
