// The records window's download, table and chart:
//  - 150 full records from a meter paced at 115200 baud, against the wire
//    time of its requests and replies (counter "x_wire"). Pages 1 and 2
//    (75 blocks each) and page 3 (one block, where the count ends it), each
//    page with its lock (13 + 8 bytes) and page info (8 + 17); a block is
//    8 + 1737 bytes: 263,633 bytes, 10 bits a byte;
//  - the memory of 20,000 full records in the window (table, model, chart)
//    per record and in total above the empty window (counter "mib");
//  - one chart refill at 20,000 records.

#include "bench_context.h"
#include "meter_process.h"
#include "platform/prompt.h"
#include "record_samples.h"
#include "records/record_chart.h"
#include "records/record_download.h"
#include "records/records_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <fstream>

using namespace dpm;

namespace {

void download_150_full(benchmark::State& st) {
    MeterProcess meter({QStringLiteral("--baud"), QStringLiteral("115200"),
                        QStringLiteral("--records"), QStringLiteral("150"),
                        QStringLiteral("--record-size"), QStringLiteral("1732")});
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    bench::Context context(meter.link(), 115200);
    const auto table = std::make_shared<records::RecordTable>();
    const double wire_s = 263633.0 * 10 / 115200;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : st) {
        table->clear();
        if (!bench::run(new records::RecordDownload(context.app, table)) || table->records() != 150)
            return st.SkipWithError("download failed");
    }
    st.counters["wire_s"] = wire_s;
    st.counters["x_wire"] = static_cast<double>(clock.nsecsElapsed()) / 1e9 /
                            static_cast<double>(st.iterations()) / wire_s;
}
BENCHMARK(download_150_full)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void window_at_20000_full(benchmark::State& st) {
    bench::QuietPrompt prompt;
    app::AppContext app(prompt);
    for (auto _ : st) {
        records::RecordsWindow window(app);
        window.resize(1600, 900);
        window.show();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        const long empty = bench::resident_kib();
        for (int n = 1; n <= 20000; ++n)
            window.table().put(n, bench::full_record(n));
        window.table().set_row_count(4 * 20000);
        window.chart().re_chart(window.table());
        window.show_row(4 * 20000 - 3);
        window.table_view()->scrollToBottom();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        const double mib = (bench::resident_kib() - empty) / 1024.0;
        st.counters["mib"] = mib;
        st.counters["kib_per_record"] = mib * 1024 / 20000;

        QElapsedTimer refill;
        refill.start();
        window.chart().re_chart(window.table());
        window.chart().replot(QCustomPlot::rpImmediateRefresh);
        st.counters["refill_ms"] = static_cast<double>(refill.nsecsElapsed()) / 1e6;
    }
}
BENCHMARK(window_at_20000_full)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return dpm::bench::run_benchmarks<QApplication>(argc, argv);
}
