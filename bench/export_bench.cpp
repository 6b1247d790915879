// The window's "保存为Excel" against a plain libxlsxwriter program writing the
// same cells with the same formats, side by side in one run:
//  - the full history of the main window (4 sheets x 65,536 rows x 27 columns);
//  - the records window's table of 20,000 full records.
// For the window's export it reports the time, the resident memory at its
// peak above the full window, and the event loop's longest gap while the
// export runs (a 1 ms timer on the window's thread). Targets: time at most
// 1.2 x the plain program's, at most 64 MiB above the full window, gaps at
// most 100 ms. Run: build/release/bench/export_bench
// With DPM_BENCH_SMOKE set (the test suite's smoke run) it exports 1,000
// history rows a sheet and 200 records once each, only to show that both
// exports still write their file. It exits with 1 when an export wrote none.

#include "app/app_context.h"
#include "bench_support.h"
#include "measure/regular_block.h"
#include "platform/workbook.h"
#include "platform/workbook_view.h"
#include "platform/xlsx_export.h"
#include "record_samples.h"
#include "records/record_table.h"
#include "records/records_window.h"
#include "shell/main_window.h"
#include "smoke.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <variant>

using namespace dpm;

namespace {

class SavePrompt : public bench::QuietPrompt {
public:
    QString path;
    QCoro::Task<std::optional<QString>> save_file(platform::SaveRequest) override {
        co_return std::optional<QString>(path); // a copy: QCoro moves an lvalue of another type
    }
};

// Watches the event loop while an export runs: the longest gap between two
// ticks of a 1 ms timer, and the peak resident memory.
struct LoopWatch {
    QTimer tick;
    QElapsedTimer since;
    qint64 longest_ns = 0;
    long peak_kib = 0;
    LoopWatch() {
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            longest_ns = std::max(longest_ns, since.nsecsElapsed());
            since.restart();
            peak_kib = std::max(peak_kib, bench::resident_kib());
        });
        since.start();
        tick.start(1);
    }
};

struct Figures {
    double seconds = 0;
    double longest_gap_ms = 0;
    double peak_above_mib = 0;
};

// Runs an export the way the window starts it and waits for it with the loop live.
Figures watch_export(app::AppContext& app, const QString& path,
                     const std::function<void()>& start) {
    const long before = bench::resident_kib();
    QElapsedTimer clock;
    clock.start();
    LoopWatch watch;
    start();
    if (app.jobs.running() > 0) {
        QEventLoop loop;
        QObject::connect(&app.jobs, &platform::Jobs::all_done, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const bool ok = QFileInfo::exists(path);
    Figures f;
    f.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    f.longest_gap_ms = static_cast<double>(watch.longest_ns) / 1e6;
    f.peak_above_mib = static_cast<double>(watch.peak_kib - before) / 1024.0;
    if (!ok) f.seconds = -1;
    return f;
}

// The plain program: the same sheets, widths, strings and numbers with their
// formats, held in simple arrays and written in constant-memory mode.
struct PlainSheet {
    std::string name;
    std::vector<double> widths;                  // Excel units, by column from 0
    std::vector<std::string> formats;            // by column; empty = text column
    std::vector<std::vector<std::string>> texts; // by row: the text cells (column index, text)
    std::vector<std::vector<int>> text_cols;
    std::vector<double> numbers; // row-major, rows x columns, NaN = empty
    int rows = 0, cols = 0;
};

PlainSheet plain_copy(const platform::Workbook& book, int s) {
    PlainSheet p;
    p.name = book.sheet_name(s).toStdString();
    p.rows = book.last_row(s);
    p.cols = std::max(book.column_count(s), 1);
    for (int c = 1; c <= p.cols; ++c) {
        p.widths.push_back(book.column_width(s, c) / 7.0);
        const QString pattern = book.column_pattern(s, c);
        p.formats.push_back(pattern.isEmpty() ? std::string()
                                              : platform::excel_format(pattern).toStdString());
    }
    p.texts.resize(static_cast<std::size_t>(p.rows));
    p.text_cols.resize(static_cast<std::size_t>(p.rows));
    p.numbers.assign(static_cast<std::size_t>(p.rows) * static_cast<std::size_t>(p.cols), NAN);
    for (int r = 1; r <= p.rows; ++r)
        for (int c = 1; c <= p.cols; ++c) {
            double v = 0;
            const QString t = book.text(s, r, c);
            if (book.number_at(s, r, c, &v)) {
                p.numbers[static_cast<std::size_t>(r - 1) * p.cols + (c - 1)] = t.toDouble();
            } else if (!t.isEmpty()) {
                p.texts[static_cast<std::size_t>(r - 1)].push_back(t.toStdString());
                p.text_cols[static_cast<std::size_t>(r - 1)].push_back(c - 1);
            }
        }
    return p;
}

double plain_write(const std::vector<PlainSheet>& sheets, const QString& path) {
    QElapsedTimer clock;
    clock.start();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.toUtf8().constData(), &options);
    std::map<std::string, lxw_format*> by_text;
    for (const PlainSheet& p : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, p.name.c_str());
        // One format object per distinct format: the library recomputes the key
        // of a format object equal to an earlier one at every cell.
        std::vector<lxw_format*> formats;
        for (const std::string& f : p.formats) {
            lxw_format*& fmt = by_text[f];
            if (!fmt && !f.empty()) {
                fmt = workbook_add_format(wb);
                format_set_num_format(fmt, f.c_str());
            }
            formats.push_back(fmt);
        }
        for (int c = 0; c < p.cols; ++c)
            if (p.widths[c] > 0) worksheet_set_column(ws, c, c, p.widths[c], nullptr);
        for (int r = 0; r < p.rows; ++r) {
            const auto& texts = p.texts[static_cast<std::size_t>(r)];
            const auto& text_cols = p.text_cols[static_cast<std::size_t>(r)];
            std::size_t t = 0;
            for (int c = 0; c < p.cols; ++c) {
                if (t < text_cols.size() && text_cols[t] == c) {
                    worksheet_write_string(ws, r, c, texts[t].c_str(), nullptr);
                    ++t;
                    continue;
                }
                const double v = p.numbers[static_cast<std::size_t>(r) * p.cols + c];
                if (!std::isnan(v)) worksheet_write_number(ws, r, c, v, formats[c]);
            }
        }
    }
    workbook_close(wb);
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// Plain program and window export in turn, `pairs` times (A B A B ...), so
// drift of the machine falls on both; each pair's ratio and their median.
// Whether every window export wrote its file.
bool report(QTextStream& out, const QString& what, int pairs, const std::function<double()>& plain,
            const std::function<Figures()>& window) {
    out << what << Qt::endl;
    std::vector<double> ratios;
    Figures worst;
    bool written = true;
    for (int k = 1; k <= pairs; ++k) {
        const double a = plain();
        const Figures b = window();
        if (b.seconds < 0) {
            out << QStringLiteral("  pair %1: the window's export wrote no file").arg(k)
                << Qt::endl;
            written = false;
            continue;
        }
        ratios.push_back(b.seconds / a);
        worst.peak_above_mib = std::max(worst.peak_above_mib, b.peak_above_mib);
        worst.longest_gap_ms = std::max(worst.longest_gap_ms, b.longest_gap_ms);
        out << QStringLiteral("  pair %1: plain libxlsxwriter %2 s, window export %3 s, ratio %4")
                   .arg(k)
                   .arg(a, 0, 'f', 2)
                   .arg(b.seconds, 0, 'f', 2)
                   .arg(ratios.back(), 0, 'f', 3)
            << Qt::endl;
    }
    if (ratios.empty()) return false;
    std::sort(ratios.begin(), ratios.end());
    out << QStringLiteral("  median ratio %1, spread %2-%3 (target <= 1.2)")
               .arg(ratios[ratios.size() / 2], 0, 'f', 3)
               .arg(ratios.front(), 0, 'f', 3)
               .arg(ratios.back(), 0, 'f', 3)
        << Qt::endl;
    out << QStringLiteral("  memory at peak %1 MiB above the full window (target <= 64)")
               .arg(worst.peak_above_mib, 0, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("  longest event-loop gap %1 ms (target <= 100)")
               .arg(worst.longest_gap_ms, 0, 'f', 1)
        << Qt::endl;
    return written;
}

const QDateTime kStart(QDate(2024, 3, 1), QTime(8, 0, 0));
const int kPairs = bench::smoke_run() ? 1 : 3;
const int kHistoryRows = bench::smoke_run() ? 1000 : measure::kHistoryLastRow;
const int kRecords = bench::smoke_run() ? 200 : 20000;

bool history(QTextStream& out, const QTemporaryDir& dir) {
    SavePrompt prompt;
    prompt.path = dir.filePath(QStringLiteral("window_history.xlsx"));
    app::AppContext app(prompt);
    shell::MainWindow window(app, dir.filePath(QStringLiteral("para.vts")), {});
    window.load();
    window.resize(1600, 900);
    window.show();
    platform::Workbook& book =
        *window.findChild<platform::WorkbookView*>(QStringLiteral("F1Book1_1"))->book();
    {
        const QSignalBlocker quiet(book);
        for (int s = 1; s <= measure::kSheets; ++s)
            for (int r = 2; r <= kHistoryRows; ++r) {
                book.set_stamp(s, r, 1, kStart.addSecs(r));
                for (int c = 2; c <= measure::kHistoryColumns; ++c)
                    book.set_number(s, r, c, 230.0 + s + c + std::sin(r * 0.01 + c));
            }
    }
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    // The plain program's copy of the cells is freed before the window's export.
    const auto plain = [&] {
        std::vector<PlainSheet> sheets;
        for (int s = 1; s <= book.sheet_count(); ++s)
            sheets.push_back(plain_copy(book, s));
        return plain_write(sheets, dir.filePath(QStringLiteral("plain_history.xlsx")));
    };
    const QString what =
        QStringLiteral("history: 4 sheets x %1 rows x 27 columns").arg(kHistoryRows + 1);
    return report(out, what, kPairs, plain, [&] {
        return watch_export(app, prompt.path, [&] {
            window.findChild<QPushButton*>(QStringLiteral("Command1_1"))->click();
        });
    });
}

bool records_table(QTextStream& out, const QTemporaryDir& dir) {
    SavePrompt prompt;
    prompt.path = dir.filePath(QStringLiteral("window_records.xlsx"));
    app::AppContext app(prompt);
    records::RecordsWindow window(app);
    window.resize(1600, 900);
    window.show();
    for (int n = 1; n <= kRecords; ++n)
        window.table().put(n, bench::full_record(n));
    window.table().set_row_count(4 * kRecords);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const auto plain = [&] {
        platform::Workbook book;
        records::fill_workbook(window.table(), book);
        return plain_write({plain_copy(book, 1)},
                           dir.filePath(QStringLiteral("plain_records.xlsx")));
    };
    const QString what = QStringLiteral("records: %1 full records (%2 rows x 137 columns)")
                             .arg(kRecords)
                             .arg(4 * kRecords);
    return report(out, what, kPairs, plain, [&] {
        return watch_export(app, prompt.path, [&] { window.command(2)->click(); });
    });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const bool history_written = history(out, dir);
    const bool records_written = records_table(out, dir);
    return history_written && records_written ? 0 : 1;
}
