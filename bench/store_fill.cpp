// Fills a poll store with the backlog an outage leaves: METERS meters polled
// every INTERVAL seconds for HOURS hours up to now, each poll with all 52
// quantities, none of it taken by the OUTPUTS named. Prints the polls
// appended, the store's size and the seconds it took; the replay benchmark
// then starts the agent on the folder.
// Usage: store_fill FOLDER METERS HOURS INTERVAL_S OUTPUT[,OUTPUT...]

#include "agent/poll_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>
#include <QTextStream>

#include <cmath>

using namespace dpm::agent;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList a = app.arguments();
    if (a.size() != 6) {
        err << "usage: store_fill FOLDER METERS HOURS INTERVAL_S OUTPUT[,OUTPUT...]\n";
        return 2;
    }
    const int meters = a[2].toInt();
    const double hours = a[3].toDouble();
    const double interval_s = a[4].toDouble();
    if (meters <= 0 || !(hours > 0) || !(interval_s > 0)) {
        err << "store_fill: meters, hours and the interval must be above 0\n";
        return 2;
    }
    PollStoreOptions o;
    o.folder = a[1];
    for (const QString& name : a[5].split(QLatin1Char(',')))
        o.outputs.push_back(name);
    o.cap_bytes = qint64{1} << 40; // the backlog is what is measured: nothing dropped
    auto store = PollStore::open(o);
    if (!store) {
        err << "store_fill: " << store.error() << "\n";
        return 1;
    }
    std::vector<QString> names;
    for (int m = 1; m <= meters; ++m)
        names.push_back(QStringLiteral("m%1").arg(m));
    const auto rounds = static_cast<long long>(hours * 3600 / interval_s);
    const qint64 end_ms = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer clock;
    clock.start();
    std::vector<Sample> samples;
    for (long long r = 0; r < rounds; ++r) {
        const qint64 t = end_ms - static_cast<qint64>((rounds - r) * interval_s * 1000);
        for (int m = 0; m < meters; ++m) {
            samples.clear();
            for (int b = 0; b < 4; ++b)
                for (const Quantity& q : kQuantities)
                    samples.push_back({&q, b, 230.0 + std::sin(static_cast<double>(r + m + b))});
            if (auto kept = (*store)->append(t + m, names[static_cast<std::size_t>(m)], samples);
                !kept) {
                err << "store_fill: " << kept.error() << "\n";
                return 1;
            }
        }
    }
    if (auto flushed = (*store)->flush(); !flushed) {
        err << "store_fill: " << flushed.error() << "\n";
        return 1;
    }
    out << "polls " << (*store)->last_seq() << "\nbytes " << (*store)->size_bytes() << "\nseconds "
        << clock.elapsed() / 1000.0 << "\n";
    return 0;
}
