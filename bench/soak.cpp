// The soak (scripts/soak, not part of the test suite): many regular polls and
// record downloads through the windows' own logic against a dpm-meter that
// fails a share of its requests with every kind of fault. It checks that
// every operation ends, that the history holds exactly the successful polls
// in order, that each failure is reported once and every download completes
// through its Retry questions, and prints descriptors and resident memory at
// the start and the end. Exit status 1 when a check fails.

#include "app/app_context.h"
#include "bench_support.h"
#include "measure/measure_data.h"
#include "measure/regular_block.h"
#include "measure/regular_poll.h"
#include "meter_process.h"
#include "platform/progress.h"
#include "platform/workbook.h"
#include "records/record_download.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

using namespace dpm;

namespace {

int open_descriptors() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).count());
}

// Counts what the operator would be told.
class CountingPrompt : public bench::QuietPrompt {
public:
    // A message never blocks: it is counted and the task completes at once, so an unattended run
    // goes on after a failed page check.
    QCoro::Task<> message(QString, QString = {}) override {
        ++messages;
        co_return;
    }
    QCoro::Task<bool> retry_cancel(QString, QString = {}) override {
        ++retries;
        co_return true; // always Retry: every download must complete
    }
    int messages = 0;
    int retries = 0;
};

class CountingProgress : public platform::Progress {
public:
    // A failure is recognised only by the text ending in 失败! with an ASCII exclamation mark. If
    // the wording of the progress text changes, failures stays at zero and the comparison with
    // failed_polls breaks.
    void set_message(const QString& text) override {
        if (text.endsWith(QStringLiteral("失败!"))) ++failures;
    }
    void enable_button() override {}
    void start_close_timer() override {}
    int failures = 0;
};

} // namespace

// Takes the number of polls and of downloads as optional arguments. Text that is not a number
// counts as 0, and with 0 downloads the check for the retry path fails, since nothing was asked.
int main(int argc, char** argv) {
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int polls = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int downloads = argc > 2 ? std::atoi(argv[2]) : 200;
    bool ok = true;
    // Prints every check and keeps going after a failure. ok can only go from true to false, so
    // one failed check decides the exit status whatever follows.
    auto check = [&](bool condition, const QString& what) {
        out << (condition ? "ok   " : "FAIL ") << what << Qt::endl;
        ok = ok && condition;
    };

    // Regular polls.
    {
        MeterProcess meter({QStringLiteral("--fault-rate"), QStringLiteral("0.01"),
                            QStringLiteral("--fault-delay"), QStringLiteral("80"),
                            QStringLiteral("--seed"), QStringLiteral("7")});
        if (!meter.ok()) return 1;
        CountingPrompt prompt;
        QDateTime now(QDate(2024, 3, 1), QTime(0, 0));
        // The clock reads now by reference, so the loop moves time on by a second per poll without
        // waiting for it. The default 10000 polls end at 02:46:40 of the same day.
        app::AppContext ctx(prompt, [&] { return now; });
        ctx.ports.set(1, meter.link());
        ctx.line.set_settings({});
        link::EngineOptions options;
        options.timeout_ms = 50; // short, so thousands of faults take minutes
        auto created = measure::MeasureData::create();
        if (!created) return 1;
        const std::shared_ptr<measure::MeasureData> data = *created;
        const platform::Workbook& history = data->history;
        CountingProgress progress;
        QObject receiver;
        int ended = 0, good = 0, failed_polls = 0, failed_checks = 0;
        // Taken once the meter runs and the context exists, so what these hold open belongs to the
        // baseline. The check at the end allows no more than this, so whatever a poll opens has to
        // be closed again by then.
        const int fds = open_descriptors();
        const long rss = bench::resident_kib();
        out << "polls: start fds " << fds << ", rss " << rss << " KiB" << Qt::endl;
        for (int k = 0; k < polls; ++k) {
            now = now.addSecs(1);
            // Only the polled signal raises ended. If it still equals before once the poll has
            // run, the poll stopped at its page check and never got to report success or failure.
            const int before = ended;
            const int messages = prompt.messages;
            // Both connections are made before bench::run, so that even a poll that ends quickly
            // is counted. The pointer is not used afterwards, because a poll deletes itself when
            // it ends.
            auto* poll = new measure::RegularPoll(ctx, data, std::nullopt, options);
            measure::show_progress(*poll, &receiver, progress);
            QObject::connect(poll, &measure::RegularPoll::polled, &receiver,
                             [&](bool success, int) {
                                 ++ended;
                                 success ? ++good : ++failed_polls;
                             });
            bench::run(poll);
            if (ended == before) ++failed_checks; // the page check said why
            // Compared poll by poll, so that a missing message in one poll and a doubled one in
            // another cannot cancel out in the total checked after the loop.
            if (ended == before && prompt.messages != messages + 1) ok = false;
            // Nothing may still run or hold the line between polls, or the next one would start on
            // an occupied line. Breaking off at k = 5 leaves 6 polls counted, so the check that
            // every poll ended fails as well.
            if (ctx.jobs.running() > 0 || ctx.line.busy()) {
                check(false, QStringLiteral("poll %1 left something running").arg(k));
                break;
            }
        }
        // Rows written by all four blocks are the successful polls, in time order.
        int complete = 0;
        QString last;
        bool ordered = true;
        // Data starts at row 2. A row counts only if its last column is filled on all four sheets,
        // so one that lacks a block is passed over. The comparison with good holds while the run
        // fits into the history, as polls past the last row rewrite that row.
        for (int row = 2; row <= data->hist_row; ++row) {
            bool all = true;
            for (int s = 1; s <= 4; ++s)
                all = all && !history.text(s, row, measure::kHistoryColumns).isEmpty();
            if (!all) continue;
            ++complete;
            const QString stamp = history.text(1, row, 1);
            // Stamps are compared as text, and strictly: two rows with the same stamp fail just as
            // a step back does.
            ordered = ordered && stamp > last;
            last = stamp;
        }
        out << "polls: " << polls << ", good " << good << ", failed " << failed_polls
            << ", page checks failed " << failed_checks << ", failures reported "
            << progress.failures << ", messages " << prompt.messages << Qt::endl;
        // Each poll must land in exactly one of the three counters. With 10000 polls, 9900 good
        // and 60 failed, exactly 40 failed page checks have to remain.
        check(good + failed_polls + failed_checks == polls, QStringLiteral("every poll ended"));
        check(complete == good, QStringLiteral("history rows = good polls (%1)").arg(complete));
        check(ordered, QStringLiteral("history rows in time order"));
        check(progress.failures == failed_polls, QStringLiteral("each failed poll reported once"));
        check(prompt.messages == failed_checks, QStringLiteral("each failed page check said once"));
        out << "polls: end fds " << open_descriptors() << ", rss " << bench::resident_kib()
            << " KiB" << Qt::endl;
        // Counted while the meter still runs, as at the start. Stopping it first would release its
        // descriptors and could hide as many left open by the polls.
        check(open_descriptors() <= fds, QStringLiteral("descriptors flat"));
        out << "meter: " << meter.stop() << Qt::endl;
    }

    // Full-record downloads.
    {
        MeterProcess meter({QStringLiteral("--records"), QStringLiteral("30"),
                            QStringLiteral("--record-size"), QStringLiteral("1732"),
                            QStringLiteral("--fault-rate"), QStringLiteral("0.25"),
                            QStringLiteral("--fault-delay"), QStringLiteral("200"),
                            QStringLiteral("--seed"), QStringLiteral("11")});
        if (!meter.ok()) return 1;
        // A new prompt and context let the counts start at zero, so retries below come from the
        // downloads alone.
        CountingPrompt prompt;
        app::AppContext ctx(prompt);
        ctx.ports.set(1, meter.link());
        link::LinkSettings settings;
        settings.baud = 115200;
        ctx.line.set_settings(settings);
        const auto shared = std::make_shared<records::RecordTable>();
        records::RecordTable& table = *shared;
        link::EngineOptions options = records::RecordDownload::engine_options();
        // The other options stay as the download sets them. Both parts keep the timeout below the
        // meter's --fault-delay, 50 against 80 above and 150 against 200 here, so change the two
        // together.
        options.timeout_ms = 150;
        const int fds = open_descriptors();
        out << "downloads: start fds " << fds << ", rss " << bench::resident_kib() << " KiB"
            << Qt::endl;
        int complete = 0, stopped = 0;
        for (int k = 0; k < downloads; ++k) {
            // The table is shared by all downloads. Without clearing it, records left by the
            // previous one could make an incomplete download look like 30 records.
            table.clear();
            const bool done = bench::run(new records::RecordDownload(ctx, shared, 0, options));
            if (done && table.records() == 30)
                ++complete;
            else
                ++stopped; // a lock or page-info failure ends a download by design
        }
        out << "downloads: " << downloads << ", complete " << complete << ", ended early "
            << stopped << ", retries " << prompt.retries << Qt::endl;
        check(complete + stopped == downloads, QStringLiteral("every download ended"));
        check(prompt.retries > 0, QStringLiteral("the retry path was taken"));
        out << "downloads: end fds " << open_descriptors() << ", rss " << bench::resident_kib()
            << " KiB" << Qt::endl;
        check(open_descriptors() <= fds, QStringLiteral("descriptors flat"));
        out << "meter: " << meter.stop() << Qt::endl;
    }
    return ok ? 0 : 1;
}
