// The push to a time-series database against real servers the tests start
// on free loopback ports: VictoriaMetrics (the 1.x and 2.x write APIs) and
// InfluxDB 1.6 with authentication. An hour's backlog arrives with each
// poll's own time and value; a server stopped or frozen mid-way costs no
// poll; a refused write is logged once with the server's answer; a token
// file that is no regular file is refused without waiting on it.

#include "agent/influx_output.h"
#include "quantity_by_key.h"

#include "support/await.h"
#include "support/loopback.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/stat.h>

using namespace dpm::agent;
using dpm::test::await;

namespace {

using dpm::test::free_port;
using dpm::test::http_exchange;
using dpm::test::HttpAnswer;

QByteArray query_text(const QString& text) {
    return QUrl::toPercentEncoding(text);
}

// A database server process with its own folder under the test's.
class Server {
public:
    Server(QString program, QStringList arguments, quint16 port, QByteArray health,
           const QString& log)
        : program_(std::move(program)), arguments_(std::move(arguments)), port_(port),
          health_(std::move(health)) {
        process_.setStandardOutputFile(log, QIODevice::Append);
        process_.setStandardErrorFile(log, QIODevice::Append);
    }
    ~Server() {
        resume();
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool start() {
        process_.start(program_, arguments_);
        if (!process_.waitForStarted(5000)) return false;
        return QTest::qWaitFor(
            [this] {
                const int status = http_exchange(port_, "GET", health_).status;
                return status >= 200 && status < 300;
            },
            15000);
    }
    // A clean stop: what the server acknowledged is on its disk.
    void stop() {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    void freeze() { ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP); }
    void resume() {
        if (process_.state() == QProcess::Running)
            ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
    }
    quint16 port() const { return port_; }

private:
    QString program_;
    QStringList arguments_;
    quint16 port_;
    QByteArray health_;
    QProcess process_;
};

std::unique_ptr<Server> victoria_metrics(const QTemporaryDir& dir, QStringList extra = {},
                                         quint16 port = free_port()) {
    return std::make_unique<Server>(
        QStringLiteral(DPM_VICTORIA_METRICS_BIN),
        QStringList{QStringLiteral("-httpListenAddr=127.0.0.1:%1").arg(port),
                    QStringLiteral("-storageDataPath=") + dir.filePath(QStringLiteral("vm")),
                    QStringLiteral("-retentionPeriod=100y"),
                    QStringLiteral("-search.latencyOffset=0"),
                    QStringLiteral("-loggerLevel=ERROR")} +
            extra,
        port, "/health", dir.filePath(QStringLiteral("victoria-metrics.log")));
}

using dpm::test::quantity;

// One poll a minute over the past hour, as an outage leaves them in the store.
std::vector<PollRecord> backlog(const QString& meter, qint64 end_ms, int polls = 60) {
    std::vector<PollRecord> out;
    for (int k = 0; k < polls; ++k)
        out.push_back(
            {static_cast<std::uint64_t>(k + 1),
             end_ms - (polls - k) * 60000,
             meter,
             {{quantity("voltage"), 0, 230 + k * 0.1}, {quantity("energy"), 3, 1000 + k * 1.5}}});
    return out;
}

using Points = std::vector<std::pair<qint64, double>>;

// What VictoriaMetrics holds, by "metric meter phase": the raw samples.
std::map<std::string, Points> exported(quint16 port, const QByteArray& credentials = {}) {
    std::map<std::string, Points> out;
    const HttpAnswer a = http_exchange(port, "GET",
                                       "/api/v1/export?match[]=" +
                                           query_text(QStringLiteral("{__name__=~\"dpm_.*\"}")),
                                       {}, credentials);
    for (const QByteArray& line : a.body.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty()) continue;
        const QJsonObject m = o[QStringLiteral("metric")].toObject();
        const std::string key =
            (m[QStringLiteral("__name__")].toString() + u' ' +
             m[QStringLiteral("meter")].toString() + u' ' + m[QStringLiteral("phase")].toString())
                .toStdString();
        const QJsonArray values = o[QStringLiteral("values")].toArray();
        const QJsonArray times = o[QStringLiteral("timestamps")].toArray();
        for (qsizetype k = 0; k < values.size() && k < times.size(); ++k)
            out[key].push_back({static_cast<qint64>(times[k].toDouble()), values[k].toDouble()});
    }
    for (auto& [key, points] : out)
        std::sort(points.begin(), points.end());
    return out;
}

std::size_t count(const std::map<std::string, Points>& series) {
    std::size_t n = 0;
    for (const auto& [key, points] : series)
        n += points.size();
    return n;
}

// The series waited for until `points` samples are searchable: the server
// makes new series searchable seconds after it took them, at once when told
// to flush.
std::map<std::string, Points> exported_once(quint16 port, std::size_t points,
                                            const QByteArray& credentials = {}) {
    std::map<std::string, Points> series;
    (void)QTest::qWaitFor(
        [&] {
            (void)http_exchange(port, "GET", "/internal/force_flush", {}, credentials);
            series = exported(port, credentials);
            return count(series) >= points;
        },
        15000);
    return series;
}

// Every poll of the records, as the database should hold it.
void expect_polls(const std::map<std::string, Points>& series, const std::vector<PollRecord>& polls,
                  const char* measurement = "dpm") {
    for (const PollRecord& r : polls)
        for (const Sample& s : r.samples) {
            const std::string key = std::string(measurement) + "_" + s.quantity->key + " " +
                                    r.meter.toStdString() + " " + kPhases[s.block];
            const auto found = series.find(key);
            ASSERT_NE(found, series.end()) << key;
            const auto at = std::find_if(found->second.begin(), found->second.end(),
                                         [&](const auto& p) { return p.first == r.time_ms; });
            ASSERT_NE(at, found->second.end()) << key << " at " << r.time_ms;
            EXPECT_DOUBLE_EQ(at->second, s.value) << key << " at " << r.time_ms;
        }
}

QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    return path;
}

struct Output {
    explicit Output(InfluxConfig c)
        : output(std::move(c), [this](const QString& l) { log << l; }) {}
    QStringList log;
    InfluxOutput output;
};

InfluxConfig config(quint16 port, const QString& database = QStringLiteral("dpm")) {
    InfluxConfig c;
    c.enabled = true;
    c.url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    c.database = database;
    return c;
}

} // namespace

// An hour's backlog, in requests of 25 polls: every poll at its own time
// with its own values, through the 1.x API and the 2.x API; a meter name
// with blanks and commas comes back as it was; a database name with + and
// & reaches the server as it was written.
TEST(InfluxOutput, AnHoursBacklogArrivesWithEachPollsOwnTime) {
    QTemporaryDir dir;
    const auto vm = victoria_metrics(dir);
    ASSERT_TRUE(vm->start()) << "victoria-metrics did not come up";
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    InfluxConfig c1 = config(vm->port(), QStringLiteral("site+1&a"));
    c1.batch = 25;
    Output v1(c1);
    ASSERT_TRUE(v1.output.start());
    EXPECT_EQ(v1.output.write_url().toString(QUrl::FullyEncoded).toStdString(),
              QStringLiteral("http://127.0.0.1:%1/write?db=site%2B1%26a&precision=ms")
                  .arg(vm->port())
                  .toStdString());
    const auto first = backlog(QStringLiteral("feeder 1,a"), now);
    EXPECT_TRUE(await(v1.output.deliver(first)));
    EXPECT_EQ(v1.output.requests(), 3) << "60 polls in requests of 25";

    InfluxConfig c2 = config(vm->port());
    c2.database.clear();
    c2.bucket = QStringLiteral("site");
    c2.org = QStringLiteral("works");
    c2.token_file = write_file(dir, QStringLiteral("token"), "s3cr3t-t0ken\n");
    Output v2(c2);
    ASSERT_TRUE(v2.output.start());
    EXPECT_EQ(v2.output.write_url().path(), QStringLiteral("/api/v2/write"));
    const auto second = backlog(QStringLiteral("m2"), now);
    EXPECT_TRUE(await(v2.output.deliver(second)));
    EXPECT_EQ(v2.output.requests(), 1);

    const auto series = exported_once(vm->port(), 4 * 60);
    EXPECT_EQ(count(series), 4u * 60) << "each poll once";
    expect_polls(series, first);
    expect_polls(series, second);
    // The database's name went as a label with the 1.x API.
    const HttpAnswer labels = http_exchange(vm->port(), "GET", "/api/v1/label/db/values");
    EXPECT_TRUE(labels.body.contains("\"site+1&a\"")) << labels.body.toStdString();
    EXPECT_TRUE(v1.log.isEmpty()) << v1.log.join(u'\n').toStdString();
    EXPECT_TRUE(v2.log.isEmpty()) << v2.log.join(u'\n').toStdString();
}

// Stopped: the polls are refused to the store (false) and logged once for
// the outage; frozen: the request is aborted at its time-out; back: the
// same polls are taken, and that is said once.
TEST(InfluxOutput, AServerStoppedOrFrozenMidwayLosesNoPoll) {
    QTemporaryDir dir;
    const auto vm = victoria_metrics(dir);
    ASSERT_TRUE(vm->start()) << "victoria-metrics did not come up";
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    InfluxConfig c = config(vm->port());
    c.timeout_ms = 700;
    Output o(c);
    ASSERT_TRUE(o.output.start());
    const auto all = backlog(QStringLiteral("m1"), now, 30);
    const std::vector<PollRecord> before(all.begin(), all.begin() + 10);
    const std::vector<PollRecord> during(all.begin() + 10, all.begin() + 20);
    const std::vector<PollRecord> frozen(all.begin() + 20, all.end());

    EXPECT_TRUE(await(o.output.deliver(before)));
    ASSERT_EQ(count(exported_once(vm->port(), 20)), 20u);
    vm->stop();
    EXPECT_FALSE(await(o.output.deliver(during)));
    EXPECT_FALSE(await(o.output.deliver(during))) << "still down";
    ASSERT_EQ(o.log.size(), 1) << o.log.join(u'\n').toStdString();
    EXPECT_TRUE(o.log[0].contains(QStringLiteral("cannot be reached"))) << o.log[0].toStdString();

    ASSERT_TRUE(vm->start()) << "victoria-metrics did not come back";
    EXPECT_TRUE(await(o.output.deliver(during)));
    ASSERT_EQ(o.log.size(), 2) << o.log.join(u'\n').toStdString();
    EXPECT_TRUE(o.log[1].contains(QStringLiteral("takes the writes again")));
    const long long requests = o.output.requests();
    EXPECT_TRUE(await(o.output.deliver({}))) << "an empty batch is taken";
    EXPECT_EQ(o.output.requests(), requests) << "without a request";

    vm->freeze();
    EXPECT_FALSE(await(o.output.deliver(frozen)));
    ASSERT_EQ(o.log.size(), 3) << o.log.join(u'\n').toStdString();
    EXPECT_TRUE(o.log[2].contains(QStringLiteral("did not answer within 700 ms")));
    {
        // One request in flight: a second batch meanwhile is not taken. The
        // output deleted while its request waits ends that delivery.
        auto gone = std::make_unique<InfluxOutput>(c);
        ASSERT_TRUE(gone->start());
        QCoro::Task<bool> in_flight = gone->deliver(frozen);
        EXPECT_FALSE(await(gone->deliver(frozen)));
        EXPECT_EQ(gone->requests(), 1) << "the second batch sent nothing";
        gone.reset();
        EXPECT_FALSE(await(std::move(in_flight)));
    }
    vm->resume();
    EXPECT_TRUE(await(o.output.deliver(frozen)));

    const auto series = exported_once(vm->port(), 60);
    expect_polls(series, all);
    // The aborted request may have reached the server before it froze: the
    // same points again at the same times, never a poll missing.
    for (const auto& [key, points] : series)
        for (const PollRecord& r : before)
            EXPECT_EQ(std::count_if(points.begin(), points.end(),
                                    [&](const auto& p) { return p.first == r.time_ms; }),
                      1)
                << key << ": a poll taken once is there once";
}

// A server that cannot store (its disk full: it turns read-only and answers
// 503) is an outage, not a refusal: logged once, the polls kept until it
// stores again.
TEST(InfluxOutput, AServerThatCannotStoreKeepsThePollsWaiting) {
    QTemporaryDir dir;
    auto vm = victoria_metrics(dir, {QStringLiteral("-storage.minFreeDiskSpaceBytes=1000000GB")});
    ASSERT_TRUE(vm->start()) << "victoria-metrics did not come up";
    const quint16 port = vm->port();
    const auto polls = backlog(QStringLiteral("m1"), QDateTime::currentMSecsSinceEpoch(), 5);
    Output o(config(port));
    ASSERT_TRUE(o.output.start());
    EXPECT_FALSE(await(o.output.deliver(polls)));
    EXPECT_FALSE(await(o.output.deliver(polls)));
    ASSERT_EQ(o.log.size(), 1) << o.log.join(u'\n').toStdString();
    EXPECT_TRUE(o.log[0].contains(QStringLiteral("cannot take the writes now (HTTP 503")))
        << o.log[0].toStdString();
    EXPECT_TRUE(o.log[0].contains(QStringLiteral("read-only mode"))) << "the server's reason";

    vm->stop();
    vm = victoria_metrics(dir, {}, port);
    ASSERT_TRUE(vm->start()) << "victoria-metrics did not come back";
    EXPECT_TRUE(await(o.output.deliver(polls)));
    ASSERT_EQ(o.log.size(), 2) << o.log.join(u'\n').toStdString();
    EXPECT_TRUE(o.log[1].contains(QStringLiteral("takes the writes again")));
    expect_polls(exported_once(port, 10), polls);
}

// A refused write (a wrong path: 400; a wrong password: 401) keeps the polls
// and is logged with the server's answer once, however often it is tried.
TEST(InfluxOutput, ARefusedWriteIsLoggedOnceWithTheServersAnswer) {
    QTemporaryDir dir;
    const auto vm = victoria_metrics(
        dir, {QStringLiteral("-httpAuth.username=dpm"), QStringLiteral("-httpAuth.password=pw")});
    ASSERT_TRUE(vm->start()) << "victoria-metrics did not come up";
    const auto polls = backlog(QStringLiteral("m1"), QDateTime::currentMSecsSinceEpoch(), 5);

    InfluxConfig wrong_path = config(vm->port());
    wrong_path.url += QStringLiteral("/nowhere/");
    wrong_path.token_file = write_file(dir, QStringLiteral("good"), "dpm:pw");
    Output path(wrong_path);
    ASSERT_TRUE(path.output.start());
    EXPECT_FALSE(await(path.output.deliver(polls)));
    EXPECT_FALSE(await(path.output.deliver(polls)));
    ASSERT_EQ(path.log.size(), 1) << path.log.join(u'\n').toStdString();
    EXPECT_TRUE(path.log[0].contains(QStringLiteral("HTTP 400")));
    EXPECT_TRUE(path.log[0].contains(QStringLiteral("unsupported path requested")))
        << path.log[0].toStdString();

    InfluxConfig wrong_password = config(vm->port());
    wrong_password.token_file = write_file(dir, QStringLiteral("bad"), "dpm:nope\n");
    Output password(wrong_password);
    ASSERT_TRUE(password.output.start());
    EXPECT_FALSE(await(password.output.deliver(polls)));
    EXPECT_FALSE(await(password.output.deliver(polls)));
    ASSERT_EQ(password.log.size(), 1) << password.log.join(u'\n').toStdString();
    EXPECT_TRUE(password.log[0].contains(QStringLiteral("refused the write: HTTP 401")));
    EXPECT_FALSE(password.log[0].contains(QStringLiteral("nope"))) << "no password in the log";

    InfluxConfig right_password = config(vm->port());
    right_password.token_file = dir.filePath(QStringLiteral("good"));
    Output right(right_password);
    ASSERT_TRUE(right.output.start());
    EXPECT_TRUE(await(right.output.deliver(polls)));
    expect_polls(exported_once(vm->port(), 10, "dpm:pw"), polls);
}

TEST(InfluxOutput, ATokenFileThatCannotBeHadIsRefusedAtStart) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const struct {
        QString path;
        const char* fault;
    } cases[] = {
        {fifo, "not a regular file"}, // opened without blocking, never waited on
        {dir.path(), "not a regular file"},
        {dir.filePath(QStringLiteral("missing")), "No such file"},
        {write_file(dir, QStringLiteral("empty"), " \n"), "is empty"},
        {write_file(dir, QStringLiteral("two"), "user:pass\nmore\n"), "must hold one line"},
        {write_file(dir, QStringLiteral("big"), QByteArray(5000, 'x')), "too large"},
    };
    for (const auto& c : cases) {
        InfluxConfig config;
        config.url = QStringLiteral("http://127.0.0.1:1");
        config.database = QStringLiteral("dpm");
        config.token_file = c.path;
        InfluxOutput output(config);
        const auto started = output.start();
        ASSERT_FALSE(started) << c.path.toStdString();
        EXPECT_TRUE(started.error().contains(QString::fromUtf8(c.fault)))
            << started.error().toStdString();
        EXPECT_FALSE(await(output.deliver(backlog(QStringLiteral("m"), 1000, 1))))
            << "nothing is written unstarted";
        EXPECT_EQ(output.requests(), 0);
    }
}

namespace {

// InfluxDB 1.6 with authentication, an administrator "admin" and a database "dpm".
class Influxd {
public:
    explicit Influxd(const QTemporaryDir& dir) {
        const QString conf = dir.filePath(QStringLiteral("influxdb.conf"));
        const quint16 rpc = free_port();
        port_ = free_port();
        QFile f(conf);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("reporting-enabled = false\nbind-address = \"127.0.0.1:%1\"\n"
                               "[meta]\n  dir = \"%3/meta\"\n"
                               "[data]\n  dir = \"%3/data\"\n  wal-dir = \"%3/wal\"\n"
                               "  query-log-enabled = false\n"
                               "[monitor]\n  store-enabled = false\n"
                               "[subscriber]\n  enabled = false\n"
                               "[continuous_queries]\n  enabled = false\n"
                               "[http]\n  bind-address = \"127.0.0.1:%2\"\n  auth-enabled = true\n"
                               "  log-enabled = false\n")
                    .arg(rpc)
                    .arg(port_)
                    .arg(dir.filePath(QStringLiteral("influxdb")))
                    .toUtf8());
        f.close();
        server_ = std::make_unique<Server>(
            QStringLiteral(DPM_INFLUXD_BIN),
            QStringList{QStringLiteral("run"), QStringLiteral("-config"), conf}, port_, "/ping",
            dir.filePath(QStringLiteral("influxd.log")));
    }
    bool start() {
        if (!server_->start()) return false;
        // The first user may be made without credentials; then nothing may.
        return query("CREATE USER admin WITH PASSWORD 'secret' WITH ALL PRIVILEGES", {}) &&
               query("CREATE DATABASE dpm", "admin:secret");
    }
    bool query(const char* q, const QByteArray& credentials) {
        return http_exchange(port_, "POST", "/query?q=" + query_text(QString::fromLatin1(q)), {},
                             credentials)
                   .status == 200;
    }
    // The points of the measurement as "meter phase field" -> (time, value).
    std::map<std::string, Points> points() {
        const HttpAnswer a = http_exchange(port_, "GET",
                                           "/query?db=dpm&epoch=ms&q=" +
                                               query_text(QStringLiteral("SELECT * FROM dpm")),
                                           {}, "admin:secret");
        std::map<std::string, Points> out;
        const QJsonArray series =
            QJsonDocument::fromJson(a.body)[QStringLiteral("results")][0][QStringLiteral("series")]
                .toArray();
        for (const QJsonValue& s : series) {
            const QJsonArray columns = s[QStringLiteral("columns")].toArray();
            for (const QJsonValue& row : s[QStringLiteral("values")].toArray()) {
                QString meter, phase;
                for (qsizetype k = 0; k < columns.size(); ++k) {
                    if (columns[k].toString() == QStringLiteral("meter")) meter = row[k].toString();
                    if (columns[k].toString() == QStringLiteral("phase")) phase = row[k].toString();
                }
                for (qsizetype k = 1; k < columns.size(); ++k)
                    if (row[k].isDouble())
                        out["dpm_" + columns[k].toString().toStdString() + " " +
                            meter.toStdString() + " " + phase.toStdString()]
                            .push_back({static_cast<qint64>(row[0].toDouble()), row[k].toDouble()});
            }
        }
        return out;
    }
    quint16 port() const { return port_; }

private:
    quint16 port_ = 0;
    std::unique_ptr<Server> server_;
};

} // namespace

// InfluxDB itself: "user:password" in the token file goes as basic
// authentication, a wrong one is answered 401 and a database that is not
// there 404, each logged once; counters that read whole first are floats
// like those after them (a field's type never changes, or InfluxDB would
// refuse the write); the backlog's times are kept.
TEST(InfluxOutput, InfluxDbTakesTheBacklogAndRefusesABadTokenOrDatabase) {
    QTemporaryDir dir;
    Influxd influx(dir);
    ASSERT_TRUE(influx.start()) << "influxd did not come up";
    const auto polls = backlog(QStringLiteral("feeder-1"), QDateTime::currentMSecsSinceEpoch(), 20);
    ASSERT_EQ(polls[0].samples[1].value, 1000) << "the first counter reads a whole number";

    InfluxConfig bad_token = config(influx.port());
    bad_token.token_file = write_file(dir, QStringLiteral("bad"), "admin:wrong\n");
    Output token(bad_token);
    ASSERT_TRUE(token.output.start());
    EXPECT_FALSE(await(token.output.deliver(polls)));
    EXPECT_FALSE(await(token.output.deliver(polls)));
    ASSERT_EQ(token.log.size(), 1) << token.log.join(u'\n').toStdString();
    EXPECT_TRUE(token.log[0].contains(QStringLiteral("HTTP 401 authorization failed")))
        << token.log[0].toStdString();

    const QString good = write_file(dir, QStringLiteral("good"), "admin:secret\n");
    InfluxConfig no_database = config(influx.port(), QStringLiteral("nodb"));
    no_database.token_file = good;
    Output database(no_database);
    ASSERT_TRUE(database.output.start());
    EXPECT_FALSE(await(database.output.deliver(polls)));
    ASSERT_EQ(database.log.size(), 1) << database.log.join(u'\n').toStdString();
    EXPECT_TRUE(database.log[0].contains(QStringLiteral("HTTP 404 database not found: \"nodb\"")))
        << database.log[0].toStdString();
    // Made by the operator: the same output goes on, and says so.
    ASSERT_TRUE(influx.query("CREATE DATABASE nodb", "admin:secret"));
    EXPECT_TRUE(await(database.output.deliver(polls)));
    ASSERT_EQ(database.log.size(), 2);
    EXPECT_TRUE(database.log[1].contains(QStringLiteral("takes the writes again")));

    InfluxConfig right = config(influx.port());
    right.token_file = good;
    right.batch = 7;
    Output o(right);
    ASSERT_TRUE(o.output.start());
    EXPECT_TRUE(await(o.output.deliver(polls)));
    EXPECT_EQ(o.output.requests(), 3);
    EXPECT_TRUE(o.log.isEmpty()) << o.log.join(u'\n').toStdString();
    const auto stored = influx.points();
    EXPECT_EQ(count(stored), 2u * polls.size());
    expect_polls(stored, polls);
}
