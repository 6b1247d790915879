/*
 * Writes batches of polls to the database over HTTP. The constructor fixes the write URL, start()
 * turns the token file into the Authorization header, and deliver() cuts a batch into request
 * bodies that post() sends one after the other. Their shared state sits in a Writer that each
 * running delivery holds too, so it outlasts the output object if need be. post() sorts every
 * outcome into taken, refused or unreachable, and the first one not taken ends the delivery.
 */
#include "agent/influx_output.h"

#include "agent/line_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dpm::agent {

namespace {

constexpr qint64 kMaxToken = 4096;
constexpr qint64 kMaxAnswerRead = 64 * 1024; // a larger answer waits out the time-out
constexpr qsizetype kMaxAnswerLogged = 300;

// The file's text, refusing anything but a regular file: opened without
// blocking, so a FIFO nobody writes to cannot hold the start.
Result<QByteArray> read_secret(const QString& path) {
    const QByteArray name = path.toLocal8Bit();
    // O_NONBLOCK lets the open of a FIFO return so that fstat can refuse it, and O_NOCTTY keeps a
    // terminal named by mistake from becoming the controlling one.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failed(path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
    // The type is asked of the open descriptor, not of the path, so it holds for the very file
    // that is read below.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(path + QStringLiteral(": not a regular file"));
    }
    // Checked before the buffer is allocated from this size: 4096 bytes pass, 4097 are refused.
    if (st.st_size > kMaxToken) {
        ::close(fd);
        return failed(path + QStringLiteral(": too large for a token (%1 bytes)").arg(st.st_size));
    }
    QByteArray text(static_cast<qsizetype>(st.st_size), '\0');
    qsizetype got = 0;
    // A read may bring less than asked, so it goes on until the size fstat told is reached; a file
    // that shrank meanwhile ends the loop early, and truncate() then drops the unfilled tail.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, static_cast<size_t>(text.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    text.truncate(got);
    return text;
}

// The server's answer as one short line of the log (it may be anything):
// InfluxDB's reason from its JSON ({"error": ...} from 1.x, {"message": ...}
// from 2.x), another server's text as it came.
QString answer_text(QNetworkReply& reply) {
    const QByteArray text = reply.read(kMaxAnswerRead);
    // Text that is no JSON object gives an empty object here, so both lookups come back empty and
    // the raw text is used.
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    QString line = json.value(QStringLiteral("error")).toString();
    if (line.isEmpty()) line = json.value(QStringLiteral("message")).toString();
    if (line.isEmpty()) line = QString::fromUtf8(text.left(kMaxAnswerLogged));
    line.truncate(kMaxAnswerLogged);
    // Control characters become blanks before simplified() folds the runs of blanks, so an answer
    // of several lines stays one line of the log.
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control) c = u' ';
    return line.simplified();
}

} // namespace

InfluxOutput::InfluxOutput(InfluxConfig config, Log log, QObject* parent)
    : QObject(parent), writer_(std::make_shared<Writer>()) {
    Writer& w = *writer_;
    w.config = std::move(config);
    w.log = std::move(log);
    // A batch of 0 would keep the loop in deliver() from advancing, so both numbers are raised to
    // at least 1.
    w.config.batch = std::max(w.config.batch, 1);
    w.config.timeout_ms = std::max(w.config.timeout_ms, 1);
    w.url = QUrl(w.config.url);
    // Trailing slashes go so that the joined path has no double one: "/influx/" gives
    // "/influx/write", and a bare "/" gives "/write".
    QString path = w.url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QUrlQuery query;
    // Percent-encoded by hand: QUrlQuery leaves '+' as it is, which a server reads as a blank.
    const auto item = [&query](const char* key, const QString& value) {
        // A value "a+b" goes out as "a%2Bb".
        query.addQueryItem(QLatin1String(key), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    // The bucket alone chooses the API: with one set the 2.x path is used and the database setting
    // is ignored.
    if (w.config.bucket.isEmpty()) {
        w.url.setPath(path + QStringLiteral("/write"));
        item("db", w.config.database);
    } else {
        w.url.setPath(path + QStringLiteral("/api/v2/write"));
        item("bucket", w.config.bucket);
        item("org", w.config.org);
    }
    item("precision", QStringLiteral("ms"));
    w.url.setQuery(query);
    // The reply must outlive its finished() signal, since post() reads status and text afterwards
    // and releases it itself.
    w.network.setAutoDeleteReplies(false);
}

InfluxOutput::~InfluxOutput() = default;

Result<void> InfluxOutput::start() {
    Writer& w = *writer_;
    if (!w.config.token_file.isEmpty()) {
        const auto text = read_secret(w.config.token_file);
        if (!text)
            return failed(QStringLiteral("influx: cannot read the token file ") + text.error());
        // Trimming takes off the newline that editors leave at the end of the file; the loop below
        // then refuses one in the middle, which has no place in a header value.
        const QByteArray token = text->trimmed();
        if (token.isEmpty())
            return failed(
                QStringLiteral("influx: the token file %1 is empty").arg(w.config.token_file));
        for (const char c : token)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                return failed(QStringLiteral("influx: the token file %1 must hold one line")
                                  .arg(w.config.token_file));
        // A colon marks a "user:password" pair, sent as Basic authentication; text without one is
        // sent as an API token.
        w.authorization = token.contains(':') ? "Basic " + token.toBase64() : "Token " + token;
    }
    w.started = true;
    return {};
}

// Logs a failure only when its key differs from the last one. Time-outs, refused connections and
// 5xx share the key "unreachable", so an outage that changes from one to the other is told once,
// while a refusal has its status and reason as key. The key is remembered without a log too,
// because taking() reads it.
void InfluxOutput::Writer::failure(const QString& key, const QString& text) {
    if (key != last_failure && log) log(text);
    last_failure = key;
}

// Sends one body and suspends until the reply finishes or the timer fires, whichever is first.
// Everything it touches belongs to the Writer, which the caller has to keep alive across the wait.
QCoro::Task<InfluxOutput::Answer> InfluxOutput::Writer::post(QByteArray body) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain; charset=utf-8"));
    if (!authorization.isEmpty()) request.setRawHeader("Authorization", authorization);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.post(request, body);
    ++requests;
    // The network manager has its own reference to the data by now; this one would only hold
    // memory during the wait.
    body.clear();
    reply->setReadBufferSize(kMaxAnswerRead);

    // Set true by the reply and false by the timer; it lives in this coroutine's frame, which both
    // lambdas refer to.
    Pending<bool> done;
    QTimer timer;
    timer.setSingleShot(true);
    const QMetaObject::Connection finished =
        connect(reply, &QNetworkReply::finished, reply, [&done] { done.set(true); });
    connect(&timer, &QTimer::timeout, &timer, [&done] { done.set(false); });
    timer.start(config.timeout_ms);
    const bool in_time = co_await done;
    // Disconnected before abort() below, which emits finished() itself and would set the result a
    // second time.
    disconnect(finished);
    timer.stop();
    // Released on every return path; deleteLater() because this code may be running from within
    // the reply's own signal.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    // The query is left out of the log, so a message shows the server and path without database,
    // bucket or organisation.
    const QString where = url.toDisplayString(QUrl::RemoveQuery);
    if (!in_time) {
        reply->abort();
        failure(QStringLiteral("unreachable"),
                QStringLiteral("influx: %1 did not answer within %2 ms; the polls are kept")
                    .arg(where)
                    .arg(config.timeout_ms));
        co_return Answer::Unreachable;
    }
    const QVariant status_attribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // 0 stands for a reply without any HTTP status, such as a refused connection or a name that
    // did not resolve.
    const int status = status_attribute.isValid() ? status_attribute.toInt() : 0;
    if (status >= 200 && status < 300) {
        // Told only after a failure, so the ordinary run of successful writes logs nothing.
        if (!last_failure.isEmpty() && log)
            log(QStringLiteral("influx: %1 takes the writes again").arg(where));
        last_failure.clear();
        co_return Answer::Taken;
    }
    if (status == 0) {
        failure(QStringLiteral("unreachable"),
                QStringLiteral("influx: %1 cannot be reached (%2); the polls are kept")
                    .arg(where, reply->errorString()));
        co_return Answer::Unreachable;
    }
    if (status >= 500) {
        failure(QStringLiteral("unreachable"),
                QStringLiteral("influx: %1 cannot take the writes now (HTTP %2 %3); the polls "
                               "are kept")
                    .arg(where)
                    .arg(status)
                    .arg(answer_text(*reply)));
        co_return Answer::Unreachable;
    }
    // A redirect is not followed (a POST would go on as a GET, answered 2xx
    // by some): the address is to be put right, like any other refusal.
    const QString why =
        status >= 300 && status < 400
            ? QStringLiteral("HTTP %1 to %2")
                  .arg(status)
                  .arg(QString::fromUtf8(reply->rawHeader("Location").left(kMaxAnswerLogged)))
            : QStringLiteral("HTTP %1 %2").arg(status).arg(answer_text(*reply)).trimmed();
    failure(why,
            QStringLiteral("influx: %1 refused the write: %2; the polls are kept").arg(where, why));
    co_return Answer::Refused;
}

// Returns true when every body was taken, also when no poll had a number and nothing was sent. A
// false makes no difference between polls sent and unsent, so the caller has to offer the whole
// batch again.
QCoro::Task<bool> InfluxOutput::deliver(std::vector<PollRecord> batch) {
    // Held to the end: the output may be deleted while a request is out.
    const std::shared_ptr<Writer> writer = writer_;
    Writer& w = *writer;
    // A second call while one is suspended in post() is turned away at once instead of queued.
    if (!w.started || w.busy) co_return false; // one request in flight
    w.busy = true;
    const auto size = static_cast<std::size_t>(w.config.batch);
    const QByteArray measurement = w.config.measurement.toLatin1();
    bool taken = true;
    // With a batch size of 500, 1200 polls go as 0 to 499, 500 to 999 and 1000 to 1199; min() cuts
    // the last slice short.
    for (std::size_t from = 0; from < batch.size(); from += size) {
        QByteArray body;
        const std::size_t to = std::min(batch.size(), from + size);
        for (std::size_t k = from; k < to; ++k)
            append_lines(body, batch[k], measurement);
        if (body.isEmpty()) continue; // polls without a number: nothing to write
        const Answer answer = co_await w.post(std::move(body));
        if (answer != Answer::Taken) {
            taken = false;
            break;
        }
    }
    // Reached after a failure too, since the loop is left by break; a return from inside it would
    // leave the output busy for good.
    w.busy = false;
    co_return taken;
}

} // namespace dpm::agent
