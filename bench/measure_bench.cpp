// What one regular poll costs the window beyond the wire: writing the four
// blocks into the value and history grids, scrolling to the row, appending
// the chart point and redrawing grids and chart. Measured with 100 history
// rows and 100 chart points against full capacity (65,535 rows on every
// sheet, 60,000 points per series); and the memory the full window needs
// above the idle main window.
//
//   build/release/bench/measure_bench      (QT_QPA_PLATFORM=offscreen is set)

#include "bench_support.h"
#include "link/port_directory.h"
#include "link/tcp_link.h"
#include "measure/design_grids.h"
#include "measure/regular_block.h"
#include "measure/trend_chart.h"
#include "measure/trend_data.h"
#include "platform/prompt.h"
#include "platform/workbook_view.h"
#include "shell/main_window.h"
#include "smoke.h"

#include <QApplication>
#include <QFile>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <cmath>

using namespace dpm;

namespace {

const QDateTime kStart(QDate(2024, 3, 1), QTime(8, 0, 0));

std::array<double, measure::kBlockValues> block_at(int n, int sheet) {
    std::array<double, measure::kBlockValues> v{};
    for (int k = 0; k < measure::kBlockValues; ++k)
        v[static_cast<std::size_t>(k)] = 230.0 + sheet + k + std::sin(n * 0.01 + k);
    return v;
}

// The trend point of poll n: the values the grid shows of that poll (U and I
// of each phase), so the polls continue the filled trend instead of jumping.
std::array<double, measure::kSeries> trend_point(int n) {
    std::array<double, measure::kSeries> p{};
    for (int phase = 0; phase < 3; ++phase) {
        const auto v = block_at(n, phase + 1);
        p[static_cast<std::size_t>(2 * phase)] = std::round(v[1] * 1000) / 1000;
        p[static_cast<std::size_t>(2 * phase + 1)] = std::round(v[3] * 1000) / 1000;
    }
    return p;
}

// Fills history rows 2..last on every sheet and the trend with `points` points, quietly.
void fill(platform::Workbook& history, measure::TrendData& trend, int last, int points) {
    {
        const QSignalBlocker quiet(history);
        for (int s = 1; s <= measure::kSheets; ++s)
            for (int r = 2; r <= last; ++r) {
                history.set_stamp(s, r, 1, kStart.addSecs(r));
                const auto v = block_at(r, s);
                for (int c = 2; c <= measure::kHistoryColumns; ++c)
                    history.set_number(s, r, c, v[static_cast<std::size_t>(c - 2)]);
            }
    }
    for (int n = last - points; n < last; ++n)
        trend.append(kStart.addSecs(n).time(), trend_point(n));
}

// One poll's update as pt_call does it, drawn at once.
void poll_update(platform::Workbook& values, platform::Workbook& history, measure::TrendData& trend,
                 int row, int n) {
    const QDateTime now = kStart.addSecs(n);
    for (int s = 1; s <= measure::kSheets; ++s) {
        const auto v = block_at(n, s);
        measure::write_block(values, history, s, row, v, now);
        history.set_active_cell(s, row, 1);
    }
    trend.append(now.time(), {values.text(1, 2, 3).toDouble(), values.text(1, 2, 5).toDouble(),
                              values.text(2, 2, 3).toDouble(), values.text(2, 2, 5).toDouble(),
                              values.text(3, 2, 3).toDouble(), values.text(3, 2, 5).toDouble()});
    // Drawn as in the window: the chart's queued replot and the grids' repaint
    // run when the event loop next turns, once each.
    QApplication::processEvents();
}

// Counts the chart's paints and whole replots, to show a poll draws once.
struct RenderCount : QObject {
    explicit RenderCount(QCustomPlot& chart) {
        chart.installEventFilter(this);
        connect(&chart, &QCustomPlot::afterReplot, this, [this] { ++replots; });
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
    int replots = 0;
};

// The grids and the chart as the main window lays them out.
struct Surface {
    explicit Surface(int capacity) : trend(capacity) {
        // A missing design shows as empty grids; the figures would tell.
        (void)measure::load_value_grid(values);
        (void)measure::load_history_grid(history);
        auto* col = new QVBoxLayout(&window);
        col->addWidget(new platform::WorkbookView(&values, &window), 3);
        col->addWidget(new platform::WorkbookView(&history, &window), 3);
        chart = new measure::TrendChart(trend, &window);
        col->addWidget(chart, 4);
        window.resize(1400, 860);
        window.show();
        QApplication::processEvents();
    }
    platform::Workbook values;
    platform::Workbook history;
    measure::TrendData trend;
    QWidget window;
    measure::TrendChart* chart;
};

void BM_PollUpdate(benchmark::State& st) {
    const int rows = static_cast<int>(st.range(0));   // history rows filled
    const int points = static_cast<int>(st.range(1)); // chart points
    Surface s(points);
    fill(s.history, s.trend, rows + 1, points);
    s.chart->chart_init();
    QApplication::processEvents();
    int n = rows;
    RenderCount count(*s.chart);
    for (auto _ : st) {
        // The newest row is rewritten, as polls beyond the last row do; the
        // trend stays at its size, the oldest point making room.
        poll_update(s.values, s.history, s.trend, rows + 1, ++n);
    }
    st.counters["rows"] = rows;
    st.counters["points"] = s.trend.size();
    const double polls = static_cast<double>(st.iterations());
    st.counters["chart_paints_per_poll"] = count.paints / polls;
    st.counters["whole_replots_per_poll"] = count.replots / polls;
}
BENCHMARK(BM_PollUpdate)
    ->Args({100, 100})
    ->Args({65535, measure::kTrendCapacity})
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::min_time<3>);

// The chart alone: one point appended and drawn as the window draws it.
// With DPM_BENCH_SHOTS=FOLDER it first saves a picture of the chart there.
void BM_ChartPoint(benchmark::State& st) {
    const int points = static_cast<int>(st.range(0));
    measure::TrendData trend(points);
    measure::TrendChart chart(trend);
    chart.resize(1300, 330);
    chart.show();
    auto sample = [](int n) -> std::array<double, measure::kSeries> {
        const double slow = 3 * std::sin(n * 0.0007), spike = n % 4999 == 0 ? 12 : 0;
        return {230 + slow + std::sin(n * 0.37) + spike,
                4 + 0.5 * std::cos(n * 0.002),
                231 - slow,
                4.2 + 0.1 * std::sin(n * 0.05),
                229 + slow / 2,
                4.4};
    };
    for (int n = 0; n < points; ++n)
        trend.append(kStart.addSecs(n).time(), sample(n));
    chart.chart_init();
    QApplication::processEvents();
    int n = points;
    if (const QString shots = qEnvironmentVariable("DPM_BENCH_SHOTS"); !shots.isEmpty()) {
        // What the chart shows after 1,000 polls drawn one by one, to compare by eye.
        for (int k = 0; k < 1000; ++k, ++n) {
            trend.append(kStart.addSecs(n).time(), sample(n));
            QApplication::processEvents();
        }
        chart.grab().save(shots + QStringLiteral("/trend_%1.png").arg(points));
    }
    for (auto _ : st) {
        ++n;
        trend.append(kStart.addSecs(n).time(), sample(n));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ChartPoint)->Arg(100)->Arg(measure::kTrendCapacity)->Unit(benchmark::kMillisecond);

// The real main window: idle, then full, then polled a while.
void BM_FullWindowMemory(benchmark::State& st) {
    for (auto _ : st) {
        QTemporaryDir dir;
        bench::QuietPrompt prompt;
        app::AppContext app(prompt);
        shell::MainWindow window(app, dir.filePath(QStringLiteral("para.vts")), {});
        window.load();
        // The window's own grids and chart, as the operator sees them.
        auto grid = [&window](const char* name) -> platform::Workbook& {
            return *window.findChild<platform::WorkbookView*>(QString::fromLatin1(name))->book();
        };
        platform::Workbook& values = grid("F1Book1_0");
        platform::Workbook& history = grid("F1Book1_1");
        auto& chart = *window.findChild<measure::TrendChart*>(QStringLiteral("trend"));
        measure::TrendData& trend = chart.data();
        window.resize(1600, 900);
        window.show();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        const long idle = bench::resident_kib();

        fill(history, trend, measure::kHistoryLastRow, measure::kTrendCapacity);
        for (int n = 0; n < 200; ++n)
            poll_update(values, history, trend, measure::kHistoryLastRow,
                        measure::kTrendCapacity + n);
        const long full = bench::resident_kib();
        st.counters["idle_MiB"] = idle / 1024.0;
        st.counters["above_idle_MiB"] = (full - idle) / 1024.0;
        window.close();
    }
}
BENCHMARK(BM_FullWindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return dpm::bench::run_benchmarks<QApplication>(argc, argv);
}
