/*
 * Downloads the meter's records into a table and, when an output file is given, writes each
 * decoded record to it as CSV or JSON lines. To resume, scan() finds how many whole records the
 * file holds, the download starts after them, and the info check compares the file with the meter
 * before the first byte is changed. The download's signals then drive the writing, flushing and
 * progress, and their results are gathered in flags that are read once it has ended. The first
 * line of the file ties these parts together, since scan() accepts only what the header functions
 * write.
 */
#include "records_command.h"

#include "interrupt.h"
#include "json_cells.h"
#include "terminal_progress.h"

#include "app/app_context.h"
#include "platform/prompt.h"
#include "platform/workbook.h"
#include "platform/xlsx_export.h"
#include "poll_command.h"
#include "records/record_download.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <optional>

namespace dpm::cli {

namespace {

// The first line says which program wrote the file and for which record
// size, so that --resume continues only a file of its own kind.
QString first_cell(int size) {
    // The pattern in size_of_header must match this text, so change the two together or existing
    // files can no longer be resumed. It holds no comma or quote and so goes into the CSV
    // unquoted.
    return QStringLiteral("record (dpm-cli records size %1)").arg(size);
}

// A column without a name gets its number instead, so an unnamed column 7 is headed "c7".
QStringList header(const records::RecordTable& table, int size) {
    QStringList h{first_cell(size)};
    for (int c = 1; c <= records::kColumns; ++c) {
        const QString name = table.header(c);
        h << csv_field(name.isEmpty() ? QStringLiteral("c%1").arg(c) : name);
    }
    return h;
}

// size_of_header reads the same two keys back; the trailing line break is needed because scan()
// rejects a first line without one.
QByteArray json_header(int size) {
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), QStringLiteral("dpm-cli records")},
                                     {QStringLiteral("record_size"), size}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

// The record size a first line names; empty when the line is not ours.
std::optional<int> size_of_header(const QByteArray& line, bool json) {
    if (json) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QStringLiteral("format")).toString() != QLatin1String("dpm-cli records"))
            return std::nullopt;
        // A missing size or one that is not a number becomes -1 and is refused together with zero
        // and negative sizes.
        const int size = o.value(QStringLiteral("record_size")).toInt(-1);
        return size > 0 ? std::optional<int>(size) : std::nullopt;
    }
    static const QRegularExpression ours(
        QStringLiteral(R"(^record \(dpm-cli records size (\d+)\),)"));
    const auto m = ours.match(QString::fromUtf8(line));
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}

// The four rows of record n, as the table shows them.
QList<QStringList> record_rows(const records::RecordTable& table, int n) {
    QList<QStringList> rows;
    // Rows count from 1 and each record takes four: record 1 is rows 1 to 4, record 3 is rows 9 to
    // 12.
    for (int r = 4 * n - 3; r <= 4 * n; ++r) {
        QStringList cells;
        for (int c = 1; c <= records::kColumns; ++c)
            cells << table.text(r, c);
        rows << cells;
    }
    return rows;
}

// Records complete in an earlier --out file of ours; its size up to the last of them.
struct Existing {
    int size = 0; // the record size its first line names
    int records = 0;
    // End of the last complete record, or of the first line when there is none; whatever lies
    // beyond is cut off on resuming.
    qint64 keep_bytes = 0;
};

// The file's first line (bounded), then its complete records; the reason
// when it is no records file of dpm-cli.
Result<Existing> scan(QFile& file, bool json) {
    // A first line longer than the bound comes back without its line break and is refused below,
    // so a large foreign file is never read whole.
    const QByteArray first = file.readLine(64 * 1024);
    const auto size = first.endsWith('\n') ? size_of_header(first, json) : std::nullopt;
    if (!size)
        return failed(QStringLiteral("not a records file of dpm-cli records (%1): not resumed")
                          .arg(json ? QStringLiteral("JSON lines") : QStringLiteral("CSV")));
    Existing e{*size, 0, first.size()};
    qint64 at = first.size();
    int rows = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.endsWith('\n')) break; // cut off by the interruption
        at += line.size();
        if (json) {
            // Counting ends at the first line that is not a JSON object, so that line and all
            // after it are dropped and downloaded again.
            if (!QJsonDocument::fromJson(line).isObject()) break;
            ++e.records;
            // In CSV this moves on only at every fourth row. With a 900-byte header and six rows
            // of 100 bytes, one record counts and 1300 bytes are kept; the two rows left over are
            // written anew.
            e.keep_bytes = at;
        } else if (++rows % 4 == 0) {
            ++e.records;
            e.keep_bytes = at;
        }
    }
    return e;
}

// Only a regular file (or nothing yet) is written: a FIFO or a device would
// block or swallow the records.
Result<void> writable_target(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return {};
    if (!info.isFile()) return failed(path + QStringLiteral(": not a regular file"));
    return {};
}

} // namespace

QCoro::Task<int> run_records(const Options& o, app::AppContext& app, QTextStream& err,
                             TerminalProgress& progress) {
    // Shared with the download, which fills it; the callbacks and the workbook export below read
    // the same table.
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
    std::optional<Existing> resumed; // the file's records, checked against the meter's
    if (!o.out_file.isEmpty()) {
        if (const auto target = writable_target(o.out_file); !target) {
            err << "dpm-cli: cannot write " << target.error() << Qt::endl;
            co_return 2;
        }
        // Resuming a missing or empty file falls through to the truncating open and starts from
        // record 1 with a new header.
        const bool has_content = QFileInfo(o.out_file).size() > 0;
        if (o.resume && has_content) {
            // Opened without truncating, because the contents are scanned now and the file must
            // stay as it is if the meter turns out not to match.
            if (!out.open(QIODevice::ReadWrite)) {
                err << "dpm-cli: cannot write " << o.out_file << ": " << out.errorString()
                    << Qt::endl;
                co_return 1;
            }
            auto existing = scan(out, json);
            if (!existing) {
                err << "dpm-cli: " << o.out_file << ": " << existing.error() << Qt::endl;
                co_return 2;
            }
            resumed = *existing;
            first = existing->records;
        } else if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            err << "dpm-cli: cannot write " << o.out_file << ": " << out.errorString() << Qt::endl;
            co_return 1;
        }
    }

    // The time estimate is printed and the download goes on (the command
    // line's prompt answers OK/Cancel questions with OK for this command).
    auto* download = new records::RecordDownload(app, shared, first);
    // Set inside the callbacks and read after the download has ended, since a callback cannot end
    // the command itself.
    bool write_failed = false;
    bool refused = false;
    // Once the meter's count and size are known: a resumed file must be of
    // this meter's kind, and only then is it touched.
    download->set_info_check([&](int count, int size) -> QString {
        // The returned text is the reason for refusing; an empty string lets the download go on.
        if (!out.isOpen()) return {};
        if (resumed) {
            if (resumed->size != size) {
                refused = true;
                return QStringLiteral("%1: written for records of %2 bytes, the meter's are %3: "
                                      "not resumed")
                    .arg(o.out_file)
                    .arg(resumed->size)
                    .arg(size);
            }
            // Equal counts pass: a file that already holds all of the meter's records is complete,
            // not foreign.
            if (resumed->records > count) {
                refused = true;
                return QStringLiteral("%1: holds %2 records, the meter only %3: not resumed")
                    .arg(o.out_file)
                    .arg(resumed->records)
                    .arg(count);
            }
            out.resize(resumed->keep_bytes); // drop a record cut in half
            // scan() read past the kept part, so the position has to be moved back; otherwise new
            // records would be written beyond the new end and leave a gap.
            out.seek(resumed->keep_bytes);
            progress.clear();
            err << "dpm-cli: resuming after record " << resumed->records << Qt::endl;
            return {};
        }
        // The header waits until here because it names the record size, which is known only once
        // the meter has reported it.
        const QByteArray head = json
                                    ? json_header(size)
                                    : (header(table, size).join(QLatin1Char(',')) + u'\n').toUtf8();
        if (out.write(head) != head.size()) write_failed = true;
        return {};
    });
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
            // Each of the record's four rows repeats the record number in its first field, so
            // record 3 gives four lines that start with "3,".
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
        // At least 1 ms is assumed, so the rate never divides by zero. 2048 bytes after 500 ms
        // give 4096 B/s.
        const double seconds = std::max(clock.elapsed(), qint64(1)) / 1000.0;
        // Used for the page shown: with 10 records a page, 9 done is page 1 and 10 done is page 2.
        // The max() guards the division against a page size of 0.
        const int per_page = records::records_per_page_for_count(download->record_size());
        progress.show(done, download->record_count(),
                      QStringLiteral("records, page %1").arg(done / std::max(per_page, 1) + 1),
                      QStringLiteral("%1 B/s").arg(qRound64(bytes / seconds)));
        if (interrupted()) download->stop();
    });
    catch_interrupts();
    QTimer watch;
    // The timer notices Ctrl-C while no block arrives; the check in block_read acts as soon as one
    // has. With the download as context object, the connection ends when it is destroyed.
    QObject::connect(&watch, &QTimer::timeout, download, [&] {
        if (interrupted()) download->stop();
    });
    watch.start(100);

    // Starting from the records already in the file keeps them out of the time left, which is
    // reckoned over new ones only.
    progress.begin(first);
    download->start();
    const bool ok = co_await platform::ended(*download);
    progress.finish();
    if (out.isOpen()) {
        if (!out.flush()) write_failed = true;
        out.close();
    }
    // A refusal comes first and gives 2, like the refusals before the download. A write failure
    // gives 1 and skips the workbook.
    if (refused) co_return 2;
    if (write_failed) {
        err << "dpm-cli: cannot write " << o.out_file << Qt::endl;
        co_return 1;
    }
    // Reached after an early stop as well, so the workbook holds what the table has by then, and
    // the exit status is still 1.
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
