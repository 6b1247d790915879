#pragma once
// The agent's push to a time-series database: each batch of polls the
// store offers is written with the polls' own times in the line protocol
// over HTTP (Qt Network), so the polls of an outage reach the database when
// the link is back and fill its gap. At most `batch` polls go in one
// request, and one request is in flight at a time; a request that has not
// finished in `timeout_ms` is aborted.
//
// deliver() is true once the database answered 2xx to every request of the
// batch. Anything else is false, and the store keeps the polls: a 4xx (a
// bad token: 401/403; a database that is not there: 404; a refused write:
// 400) or a redirect (not followed) is logged with the server's answer once
// per distinct answer; a 5xx, a refused connection or a time-out once per
// outage; the first write taken after either says so. The polls of a batch cut short that the
// database already took are written again with the rest: the same series at the same time, which
// InfluxDB overwrites.

#include "agent/agent_config.h"
#include "agent/log.h"
#include "agent/store_output.h"
#include "platform/pending.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace dpm::agent {

class InfluxOutput : public QObject, public StoreOutput {
    Q_OBJECT
public:
    InfluxOutput(InfluxConfig config, Log log = {}, QObject* parent = nullptr);
    ~InfluxOutput() override;

    // Reads the token file; the reason when it cannot be had (not there,
    // not a regular file: a FIFO is refused, not waited on; empty, more
    // than one line). deliver() writes nothing before it succeeded.
    Result<void> start();

    QString output_name() const override { return QStringLiteral("influx"); }
    QCoro::Task<bool> deliver(std::vector<PollRecord> batch) override;

    // What the forwarder should offer at a time, for one request per batch.
    int batch_size() const { return writer_->config.batch; }
    // Where the writes go: URL/write?db=...&precision=ms or URL/api/v2/write?...
    QUrl write_url() const { return writer_->url; }
    // The database took the last request.
    bool taking() const { return writer_->last_failure.isEmpty() && writer_->requests > 0; }
    long long requests() const { return writer_->requests; } // sent since the start

private:
    enum class Answer { Taken, Refused, Unreachable };
    // What a request touches, held by each delivery as long as it runs: an
    // output deleted meanwhile leaves its request to end at its time-out.
    struct Writer {
        InfluxConfig config;
        Log log;
        QUrl url;
        QByteArray authorization;
        bool started = false;
        bool busy = false;
        QNetworkAccessManager network;
        QString last_failure; // what was last logged; empty while writes are taken
        long long requests = 0;
        QCoro::Task<Answer> post(QByteArray body);
        void failure(const QString& key, const QString& text);
    };
    std::shared_ptr<Writer> writer_;
};

} // namespace dpm::agent
