/*
 * Searches the line for meters and reports them as text while the scan runs, or as one JSON array
 * at its end. BusScan does the search and signals each address tried and each meter found; the
 * lambdas here count, print and draw the progress line. An interrupt aborts the scan, after which
 * the meters found so far are still reported.
 */
#include "scan_command.h"

#include "interrupt.h"
#include "terminal_progress.h"

#include "app/app_context.h"
#include "bus/bus_scan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

namespace dpm::cli {

QCoro::Task<int> run_scan(const Options& o, app::AppContext& app, QTextStream& out,
                          TerminalProgress& progress) {
    bus::ScanOptions options;
    // Without rates on the command line, the defaults of ScanOptions stay in place; the addresses
    // are passed on even when empty.
    if (!o.scan_rates.empty()) options.rates = o.scan_rates;
    options.addresses = o.scan_addresses;
    options.timeout_ms = o.timeout_ms.value_or(100);
    auto* scan = new bus::BusScan(app, options);
    int found = 0;
    QObject::connect(
        scan, &bus::BusScan::progress, [&](int done, int total, int rate, int address) {
            progress.show(
                done, total,
                QStringLiteral("%1 bit/s 地址 %2，找到 %3 台").arg(rate).arg(address).arg(found));
        });
    // Gathered and printed once after the scan, so the output is a single valid document, "[]"
    // when nothing was found.
    QJsonArray meters;
    QObject::connect(scan, &bus::BusScan::found, [&](const bus::FoundMeter& m) {
        ++found;
        if (o.output == Output::Json) {
            meters.append(QJsonObject{{QStringLiteral("address"), m.address},
                                      {QStringLiteral("baud"), m.rate},
                                      {QStringLiteral("identification"), m.identification}});
            return;
        }
        progress.clear(); // the meter's line goes above the progress line
        out << QStringLiteral("地址 %1\t%2 bit/s\t%3")
                   .arg(m.address)
                   .arg(m.rate)
                   .arg(m.identification.trimmed())
            << Qt::endl;
    });
    QTimer watch;
    stop_when_interrupted(watch, scan, [scan] { scan->abort(); });
    progress.begin();
    scan->start();
    co_await platform::ended(*scan);
    progress.finish();
    if (o.output == Output::Json)
        out << QJsonDocument(meters).toJson(QJsonDocument::Compact) << '\n';
    else
        out << QStringLiteral("找到 %1 台仪表").arg(found) << '\n';
    out.flush();
    // The status depends only on the count: an aborted scan that had already found a meter still
    // gives 0.
    co_return found > 0 ? 0 : 1;
}

} // namespace dpm::cli
