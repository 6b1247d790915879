#include "records_command.h"

#include "json_cells.h"

#include "app/app_context.h"
#include "platform/prompt.h"
#include "platform/workbook.h"
#include "platform/xlsx_export.h"
#include "poll_command.h"
#include "records/record_download.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

#include <csignal>

namespace dpm::cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;
extern "C" void on_interrupt(int) {
    interrupted = 1;
}

QStringList header(const records::RecordTable& table) {
    QStringList h{QStringLiteral("record")};
    for (int c = 1; c <= records::kColumns; ++c) {
        const QString name = table.header(c);
        h << csv_field(name.isEmpty() ? QStringLiteral("c%1").arg(c) : name);
    }
    return h;
}

// The four rows of record n, as the table shows them.
QList<QStringList> record_rows(const records::RecordTable& table, int n) {
    QList<QStringList> rows;
    for (int r = 4 * n - 3; r <= 4 * n; ++r) {
        QStringList cells;
        for (int c = 1; c <= records::kColumns; ++c)
            cells << table.text(r, c);
        rows << cells;
    }
    return rows;
}

// Records complete in an earlier --out file; its size up to the last of them.
struct Existing {
    int records = 0;
    qint64 keep_bytes = 0;
    bool has_header = false;
};

Existing scan(QFile& file, bool json) {
    Existing e;
    qint64 at = 0;
    int rows = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.endsWith('\n')) break; // cut off by the interruption
        at += line.size();
        if (json) {
            if (QJsonDocument::fromJson(line).isObject()) {
                ++e.records;
                e.keep_bytes = at;
            } else {
                break;
            }
        } else if (!e.has_header) {
            e.has_header = true;
            e.keep_bytes = at;
        } else if (++rows % 4 == 0) {
            ++e.records;
            e.keep_bytes = at;
        }
    }
    return e;
}

} // namespace

QCoro::Task<int> run_records(const Options& o, app::AppContext& app, QTextStream& err) {
    const auto shared = std::make_shared<records::RecordTable>();
    records::RecordTable& table = *shared;
    const QString template_path =
        records::RecordTable::find_template(QCoreApplication::applicationDirPath());
    if (const auto loaded = table.load_template(template_path); !loaded)
        err << "dpm-cli: no record template (" << loaded.error() << "): columns are numbered"
            << Qt::endl;

    const bool json = o.output == Output::Json;
    QFile out(o.out_file);
    int first = 0;
    if (!o.out_file.isEmpty()) {
        if (o.resume && out.open(QIODevice::ReadWrite)) {
            const Existing e = scan(out, json);
            first = e.records;
            out.resize(e.keep_bytes); // drop a record cut in half
            out.seek(e.keep_bytes);
            if (!json && !e.has_header)
                out.write((header(table).join(QLatin1Char(',')) + u'\n').toUtf8());
            err << "dpm-cli: resuming after record " << first << Qt::endl;
        } else {
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                err << "dpm-cli: cannot write " << o.out_file << ": " << out.errorString()
                    << Qt::endl;
                co_return 1;
            }
            if (!json) out.write((header(table).join(QLatin1Char(',')) + u'\n').toUtf8());
        }
    }

    // The time estimate is printed and the download goes on (the command
    // line's prompt answers OK/Cancel questions with OK for this command).
    auto* download = new records::RecordDownload(app, shared, first);
    bool write_failed = false;
    QObject::connect(download, &records::RecordDownload::record_decoded, [&](int n) {
        if (!out.isOpen()) return;
        QByteArray line;
        const QList<QStringList> rows = record_rows(table, n);
        if (json) {
            QJsonArray jrows;
            for (const QStringList& r : rows)
                jrows.append(json_cells(r));
            const QJsonObject o{{QStringLiteral("record"), n},
                                {QStringLiteral("checksum_ok"), table.record(n).checksum_ok},
                                {QStringLiteral("rows"), jrows}};
            line = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
        } else {
            for (const QStringList& r : rows) {
                QStringList fields{QString::number(n)};
                for (const QString& cell : r)
                    fields << csv_field(cell);
                line += (fields.join(QLatin1Char(',')) + u'\n').toUtf8();
            }
        }
        if (out.write(line) != line.size()) write_failed = true;
    });
    qint64 bytes = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(download, &records::RecordDownload::block_read, [&](int done, qint64 size) {
        if (out.isOpen() && !out.flush()) write_failed = true;
        bytes += size;
        const int total = download->record_count();
        const double seconds = std::max(clock.elapsed(), qint64(1)) / 1000.0;
        const double rate = bytes / seconds;
        const int per_page = records::records_per_page_for_count(download->record_size());
        const double left_s = done > first ? seconds * (total - done) / (done - first) : 0;
        err << QStringLiteral("\r%1/%2 records, page %3, %4 B/s, %5 s left   ")
                   .arg(done)
                   .arg(total)
                   .arg(done / std::max(per_page, 1) + 1)
                   .arg(qRound64(rate))
                   .arg(qRound64(left_s));
        err.flush();
        if (interrupted) download->stop();
    });
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, download, [&] {
        if (interrupted) download->stop();
    });
    watch.start(100);

    download->start();
    const bool ok = co_await platform::ended(*download);
    err << Qt::endl;
    if (out.isOpen()) {
        if (!out.flush()) write_failed = true;
        out.close();
    }
    if (write_failed) {
        err << "dpm-cli: cannot write " << o.out_file << Qt::endl;
        co_return 1;
    }
    if (!o.xlsx.isEmpty()) {
        platform::Workbook book;
        records::fill_workbook(table, book);
        if (const auto written = platform::write_xlsx(book, o.xlsx); !written) {
            err << "dpm-cli: cannot write " << o.xlsx << ": " << written.error() << Qt::endl;
            co_return 1;
        }
    }
    co_return ok ? 0 : 1;
}

} // namespace dpm::cli
