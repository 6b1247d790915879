// The poll store's cost, on the disk the benchmark's folder is on ($TMPDIR,
// or DPM_STORE_BENCH_DIR for another, such as a gateway's card):
// - store_round: a round of N meters' polls appended as the agent does,
//   each poll in its own pass of the event loop (spread: 1) or all in one
//   (spread: 0), until durable, then acknowledged as a forwarder would: the
//   CPU time per poll (the process's, the sync worker's included), bytes
//   appended, bytes the disk was given (/proc/self/io) and fdatasync calls per poll;
// - store_paced: 512 meters polled every 10 s, each poll at its time, with
//   a commit window of 0, 50, 100 (the default) or 200 ms: the syncs and disk bytes the agent
//   causes in the field, where polls come one by one;
// - store_replay: a backlog read back through pending()/acknowledge() in
//   batches of 100, from the page cache and from the disk (cache dropped);
// - store_backlog: a day's backlog at 512 meters every 10 s (4,423,680
//   polls) written and replayed: the files' size and the resident memory
//   while writing and replaying (the smoke run takes a minute's worth);
// - sqlite_round and sqlite_replay: the same rounds and replay in SQLite (WAL,
//   synchronous=FULL: durable per commit, one transaction per round), the
//   other way the store could have been kept.

#include "agent/poll_record_codec.h"
#include "agent/poll_store.h"
#include "agent/store_records.h"
#include "bench_support.h"
#include "smoke.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <time.h>

using namespace dpm;

namespace {

const QString kOutput = QStringLiteral("mqtt");

QString bench_folder() {
    const QString base = qEnvironmentVariable("DPM_STORE_BENCH_DIR", QDir::tempPath());
    return base + QStringLiteral("/store_bench-XXXXXX");
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Bytes this process had the disk write (write_bytes of /proc/self/io).
double device_bytes() {
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value)
        if (key == "write_bytes:") return value;
    return 0;
}

// Runs the event loop until `done` holds.
void until(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::unique_ptr<agent::PollStore> open_store(const QString& folder, qint64 cap = qint64{256} << 20,
                                             std::chrono::milliseconds window = {}) {
    agent::PollStoreOptions o{folder, {kOutput}, cap};
    o.commit_window = window;
    auto s = agent::PollStore::open(o);
    return s ? std::move(*s) : nullptr;
}

// One meter's poll of the agent: all 52 values, the meter's name as configured.
struct Poll {
    QString meter;
    std::vector<agent::Sample> samples;
};
std::vector<Poll> meters(int n) {
    std::vector<Poll> polls;
    for (int m = 0; m < n; ++m)
        polls.push_back({QStringLiteral("line%1-meter%2").arg(m / 8).arg(m % 8),
                         test::samples_for(static_cast<std::uint64_t>(m) + 1000, 52)});
    return polls;
}

qint64 now_ms() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Takes every durable record, as a forwarder whose output takes all.
bool take_all(agent::PollStore& s, std::uint64_t* taken = nullptr) {
    for (;;) {
        auto batch = s.pending(kOutput, 100);
        if (!batch) return false;
        if (batch->empty()) return true;
        if (taken) *taken += batch->size();
        if (!s.acknowledge(kOutput, batch->back().seq)) return false;
    }
}

// Appends one poll a pass of the event loop, each posting the next.
struct Spread {
    agent::PollStore& store;
    const std::vector<Poll>& polls;
    qint64 t;
    int next = 0;
    bool failed = false;
    void poll() {
        const Poll& p = polls[static_cast<std::size_t>(next)];
        failed |= !store.append(t, p.meter, p.samples);
        if (++next < static_cast<int>(polls.size()))
            QMetaObject::invokeMethod(
                &store, [this] { poll(); }, Qt::QueuedConnection);
    }
};

void store_round(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool spread = state.range(1) != 0;
    QTemporaryDir dir(bench_folder());
    auto store = open_store(dir.path());
    if (!store) return state.SkipWithError("the store did not open");
    const std::vector<Poll> polls = meters(n);
    const std::uint64_t syncs = store->syncs(), bytes = store->bytes_written();
    const double cpu = process_cpu_seconds(), disk = device_bytes();
    long long rounds = 0;
    for (auto _ : state) {
        const qint64 t = now_ms();
        bool failed = false;
        if (spread) {
            // Each poll in a pass of its own, the next posted by the one before.
            Spread pass{*store, polls, t};
            pass.poll();
            until([&] { return pass.next == n; });
            failed = pass.failed;
        } else {
            for (const Poll& p : polls)
                failed |= !store->append(t, p.meter, p.samples);
        }
        const std::uint64_t last = store->last_seq();
        until([&] { return store->durable_seq() >= last; });
        if (failed || !take_all(*store)) return state.SkipWithError("the store failed");
        ++rounds;
    }
    const double count = static_cast<double>(rounds * n);
    state.counters["cpu_us_per_poll"] = (process_cpu_seconds() - cpu) * 1e6 / count;
    state.counters["bytes_per_poll"] = static_cast<double>(store->bytes_written() - bytes) / count;
    state.counters["disk_bytes_per_poll"] = (device_bytes() - disk) / count;
    state.counters["fsyncs_per_poll"] = static_cast<double>(store->syncs() - syncs) / count;
    state.SetItemsProcessed(rounds * n);
}
BENCHMARK(store_round)
    ->ArgNames({"meters", "spread"})
    ->Args({32, 0})
    ->Args({32, 1})
    ->Args({512, 0})
    ->Args({512, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(bench::min_time<3>);

void store_paced(benchmark::State& state) {
    const int n = 512;
    const auto window = std::chrono::milliseconds(state.range(0));
    const auto seconds = bench::smoke_run() ? 1 : 20;
    QTemporaryDir dir(bench_folder());
    auto store = open_store(dir.path(), qint64{256} << 20, window);
    if (!store) return state.SkipWithError("the store did not open");
    const std::vector<Poll> polls = meters(n);
    for (auto _ : state) {
        const std::uint64_t syncs = store->syncs(), bytes = store->bytes_written();
        const double cpu = process_cpu_seconds(), disk = device_bytes();
        const std::uint64_t first = store->last_seq() + 1;
        // One poll every 10 s / 512, as the lines deliver them.
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        int m = 0;
        long long made = 0;
        bool failed = false;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            failed |= !store->append(now_ms(), polls[m].meter, polls[m].samples);
            m = (m + 1) % n;
            ++made;
        });
        // Delay from a poll's append to its being offered, through appended().
        std::vector<double> delays;
        QObject::connect(store.get(), &agent::PollStore::appended, [&] {
            auto batch = store->pending(kOutput, 1000);
            if (!batch || batch->empty()) return;
            for (const auto& r : *batch)
                delays.push_back(static_cast<double>(now_ms() - r.time_ms));
            failed |= !store->acknowledge(kOutput, batch->back().seq);
        });
        tick.start(10'000 / n);
        const qint64 end = now_ms() + seconds * 1000;
        until([&] { return now_ms() >= end; });
        tick.stop();
        until([&] { return store->durable_seq() + 1 >= first + static_cast<std::uint64_t>(made); });
        QCoreApplication::processEvents();
        if (failed || made == 0) return state.SkipWithError("the store failed");
        const double count = static_cast<double>(made);
        state.counters["polls"] = count;
        state.counters["cpu_us_per_poll"] = (process_cpu_seconds() - cpu) * 1e6 / count;
        state.counters["bytes_per_poll"] =
            static_cast<double>(store->bytes_written() - bytes) / count;
        state.counters["disk_bytes_per_poll"] = (device_bytes() - disk) / count;
        state.counters["fsyncs_per_poll"] = static_cast<double>(store->syncs() - syncs) / count;
        std::sort(delays.begin(), delays.end());
        state.counters["offer_delay_ms_median"] = delays.empty() ? 0 : delays[delays.size() / 2];
        state.counters["offer_delay_ms_p99"] =
            delays.empty() ? 0 : delays[delays.size() * 99 / 100];
    }
}
BENCHMARK(store_paced)
    ->ArgName("window_ms")
    ->Arg(0)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Writes `rounds` rounds of 512 polls, each round made durable before the next.
bool write_backlog(agent::PollStore& s, long long rounds, long* peak_kib) {
    const std::vector<Poll> polls = meters(512);
    qint64 t = 1'767'225'600'000;
    for (long long r = 0; r < rounds; ++r, t += 10'000) {
        for (const Poll& p : polls)
            if (!s.append(t, p.meter, p.samples)) return false;
        const std::uint64_t last = s.last_seq();
        until([&] { return s.durable_seq() >= last; });
        if (peak_kib && r % 64 == 0) *peak_kib = std::max(*peak_kib, bench::resident_kib());
    }
    return true;
}

// Drops the folder's files from the page cache, so that replay reads the disk.
void drop_cache(const QString& folder) {
    for (const QString& f : QDir(folder).entryList(QDir::Files)) {
        const int fd =
            ::open(QFile::encodeName(folder + QLatin1Char('/') + f).constData(), O_RDONLY);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void store_replay(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    const long long rounds = bench::smoke_run() ? 4 : 400; // 204,800 polls, about 100 MB
    for (auto _ : state) {
        QTemporaryDir dir(bench_folder());
        auto store = open_store(dir.path(), qint64{1} << 30);
        if (!store || !write_backlog(*store, rounds, nullptr))
            return state.SkipWithError("the store failed");
        if (cold) drop_cache(dir.path());
        const double size = static_cast<double>(store->size_bytes());
        std::uint64_t taken = 0;
        const auto start = std::chrono::steady_clock::now();
        if (!take_all(*store, &taken)) return state.SkipWithError("the replay failed");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        if (taken != static_cast<std::uint64_t>(rounds * 512))
            return state.SkipWithError("the replay gave another count of records");
        state.counters["records_per_s"] = static_cast<double>(taken) / took.count();
        state.counters["MB_per_s"] = size / 1e6 / took.count();
    }
}
BENCHMARK(store_replay)
    ->ArgName("cold")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void store_backlog(benchmark::State& state) {
    // 8640 rounds of 10 s: a day; the smoke run six rounds.
    const long long rounds = bench::smoke_run() ? 6 : 8640;
    for (auto _ : state) {
        QTemporaryDir dir(bench_folder());
        const long before_kib = bench::resident_kib();
        long writing_kib = 0, replaying_kib = 0;
        const auto start = std::chrono::steady_clock::now();
        {
            auto store = open_store(dir.path(), qint64{4} << 30);
            if (!store || !write_backlog(*store, rounds, &writing_kib))
                return state.SkipWithError("the store failed");
        }
        const std::chrono::duration<double> wrote = std::chrono::steady_clock::now() - start;
        // Replayed after a restart, as the agent would after an outage.
        drop_cache(dir.path());
        auto store = open_store(dir.path(), qint64{4} << 30);
        if (!store) return state.SkipWithError("the store did not open again");
        const double size = static_cast<double>(store->size_bytes());
        std::uint64_t taken = 0;
        const auto replay_start = std::chrono::steady_clock::now();
        for (;;) {
            auto batch = store->pending(kOutput, 100);
            if (!batch) return state.SkipWithError("the replay failed");
            if (batch->empty()) break;
            taken += batch->size();
            if (!store->acknowledge(kOutput, batch->back().seq))
                return state.SkipWithError("ack failed");
            if (taken % 20'000 < 100)
                replaying_kib = std::max(replaying_kib, bench::resident_kib());
        }
        replaying_kib = std::max(replaying_kib, bench::resident_kib());
        const std::chrono::duration<double> replayed =
            std::chrono::steady_clock::now() - replay_start;
        if (taken != static_cast<std::uint64_t>(rounds * 512))
            return state.SkipWithError("records missing");
        state.counters["records"] = static_cast<double>(taken);
        state.counters["file_MiB"] = size / (1 << 20);
        state.counters["bytes_per_record"] = size / static_cast<double>(taken);
        state.counters["write_s"] = wrote.count();
        state.counters["replay_s"] = replayed.count();
        state.counters["replay_records_per_s"] = static_cast<double>(taken) / replayed.count();
        state.counters["rss_MiB_before"] = static_cast<double>(before_kib) / 1024;
        state.counters["rss_MiB_writing"] = static_cast<double>(writing_kib) / 1024;
        state.counters["rss_MiB_replaying"] = static_cast<double>(replaying_kib) / 1024;
    }
}
BENCHMARK(store_backlog)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// SQLite, as the store could have been: a table of polls (the same record
// bytes as a blob), WAL, synchronous=FULL, a transaction per round.
struct Sqlite {
    sqlite3* db = nullptr;
    explicit Sqlite(const QString& path) {
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE IF NOT EXISTS polls (seq INTEGER PRIMARY KEY, record BLOB NOT NULL)");
    }
    ~Sqlite() { sqlite3_close(db); }
    bool exec(const char* sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
};

bool sqlite_round(Sqlite& s, const std::vector<Poll>& polls, std::uint64_t& seq,
                  sqlite3_stmt* insert) {
    bool ok = s.exec("BEGIN");
    QByteArray record;
    for (const Poll& p : polls) {
        record.clear();
        agent::encode_record(seq, now_ms(), p.meter, p.samples, record);
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(seq++));
        sqlite3_bind_blob(insert, 2, record.constData(), static_cast<int>(record.size()),
                          SQLITE_STATIC);
        ok &= sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    return ok && s.exec("COMMIT");
}

void sqlite_round(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QTemporaryDir dir(bench_folder());
    Sqlite s(dir.filePath(QStringLiteral("polls.db")));
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(s.db, "INSERT INTO polls VALUES (?, ?)", -1, &insert, nullptr);
    const std::vector<Poll> polls = meters(n);
    std::uint64_t seq = 1;
    const double cpu = process_cpu_seconds(), disk = device_bytes();
    long long rounds = 0;
    for (auto _ : state) {
        if (!sqlite_round(s, polls, seq, insert)) return state.SkipWithError("sqlite failed");
        // Taken by the output: deleted, as the store deletes taken segments.
        if (!s.exec(("DELETE FROM polls WHERE seq < " + std::to_string(seq)).c_str()))
            return state.SkipWithError("sqlite failed");
        ++rounds;
    }
    sqlite3_finalize(insert);
    const double count = static_cast<double>(rounds * n);
    state.counters["cpu_us_per_poll"] = (process_cpu_seconds() - cpu) * 1e6 / count;
    state.counters["disk_bytes_per_poll"] = (device_bytes() - disk) / count;
    state.SetItemsProcessed(rounds * n);
}
BENCHMARK(sqlite_round)
    ->ArgName("meters")
    ->Arg(32)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(bench::min_time<3>);

void sqlite_replay(benchmark::State& state) {
    const long long rounds = bench::smoke_run() ? 4 : 400;
    for (auto _ : state) {
        QTemporaryDir dir(bench_folder());
        Sqlite s(dir.filePath(QStringLiteral("polls.db")));
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(s.db, "INSERT INTO polls VALUES (?, ?)", -1, &insert, nullptr);
        const std::vector<Poll> polls = meters(512);
        std::uint64_t seq = 1;
        for (long long r = 0; r < rounds; ++r)
            if (!sqlite_round(s, polls, seq, insert)) return state.SkipWithError("sqlite failed");
        sqlite3_finalize(insert);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(s.db,
                           "SELECT seq, record FROM polls WHERE seq > ? ORDER BY seq LIMIT 100", -1,
                           &select, nullptr);
        std::uint64_t taken = 0, last = 0;
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            // Read and decoded as the store's pending() does, then deleted as taken.
            std::size_t got = 0;
            sqlite3_bind_int64(select, 1, static_cast<sqlite3_int64>(last));
            while (sqlite3_step(select) == SQLITE_ROW) {
                agent::PollRecord r;
                const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 1));
                const auto size = static_cast<std::size_t>(sqlite3_column_bytes(select, 1));
                if (agent::decode_record({blob, size}, &r).status != agent::RecordStatus::ok)
                    return state.SkipWithError("a record did not decode");
                last = r.seq;
                ++got;
            }
            sqlite3_reset(select);
            if (got == 0) break;
            taken += got;
            if (!s.exec(("DELETE FROM polls WHERE seq <= " + std::to_string(last)).c_str()))
                return state.SkipWithError("sqlite failed");
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        sqlite3_finalize(select);
        state.SetIterationTime(took.count());
        if (taken != static_cast<std::uint64_t>(rounds * 512))
            return state.SkipWithError("the replay gave another count of records");
        state.counters["records_per_s"] = static_cast<double>(taken) / took.count();
    }
}
BENCHMARK(sqlite_replay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return dpm::bench::run_benchmarks<QCoreApplication>(argc, argv);
}
