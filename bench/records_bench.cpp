// The records window's download, table and chart:
//  - 150 full records from a meter paced at 115200 baud, against the time
//    the line must take for its exchanges (counter "x_wire": their bytes at
//    10 bits each and t3.5 before and after each request,
//    exchange_wire_seconds). Page 1 is selected (13 + 8 bytes) and its page
//    information read (8 + 17) for the count, then every page again before
//    its blocks: pages 1 and 2 (75 blocks each) and page 3 (one block, where
//    the count ends it); a block holds one record, 8 + 1737 bytes: 4 page
//    starts and 151 blocks, 159 exchanges, 263,679 bytes. A smoke run
//    downloads 2 records: 2 page starts and 3 blocks, 7 exchanges, 5,327
//    bytes;
//  - the memory of 20,000 full records in the window (table, model, chart)
//    per record and in total above the empty window (counter "mib");
//  - one chart refill at 20,000 records.

#include "bench_context.h"
#include "line_count.h"
#include "meter_process.h"
#include "platform/prompt.h"
#include "record_samples.h"
#include "records/record_chart.h"
#include "records/record_download.h"
#include "records/records_window.h"
#include "smoke.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <fstream>

using namespace dpm;

namespace {

// What the download of `records` full records carries, from the layout above.
constexpr bench::Exchanges full_download(int records) {
    constexpr int kBlocksPerPage = 75;
    constexpr bench::Exchanges kPageStart{(13 + 8) + (8 + 17), 2};
    constexpr bench::Exchanges kBlock{8 + 1737, 1};
    const int blocks = records + 1;
    const int pages = 1 + (blocks + kBlocksPerPage - 1) / kBlocksPerPage;
    return {pages * kPageStart.bytes + blocks * kBlock.bytes,
            pages * kPageStart.count + blocks * kBlock.count};
}
static_assert(full_download(150).bytes == 263679 && full_download(150).count == 159);

void download_full(benchmark::State& st) {
    constexpr int baud = 115200;
    const int records = static_cast<int>(st.range(0));
    MeterProcess meter({QStringLiteral("--baud"), QString::number(baud),
                        QStringLiteral("--records"), QString::number(records),
                        QStringLiteral("--record-size"), QStringLiteral("1732")});
    if (!meter.ok()) return st.SkipWithError("meter did not start");
    bench::Context context(meter.link(), baud);
    const auto table = std::make_shared<records::RecordTable>();
    const bench::LineCount line(context.app.traffic, [&] { return meter.report(); });
    QElapsedTimer clock;
    clock.start();
    for (auto _ : st) {
        table->clear();
        if (!bench::run(new records::RecordDownload(context.app, table)) ||
            table->records() != records)
            return st.SkipWithError(meter.failed("download failed").c_str());
    }
    bench::against_wire(st, clock, line, full_download(records), baud);
}
BENCHMARK(download_full)
    ->ArgName("records")
    ->Arg(bench::smoke_run() ? 2 : 150)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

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
