// A process that appends polls to a store until it is killed, for the test
// that kills it with SIGKILL in the middle: each pass of its event loop
// appends a few polls (made from their seq, store_records.h) and it prints
// "durable N" each time the store says records up to N are on the disk.
// Usage: store_writer FOLDER

#include "agent/poll_store.h"
#include "agent/store_records.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace dpm;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    auto store = agent::PollStore::open({QString::fromLocal8Bit(argv[1]), {QStringLiteral("out")}});
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(store.error()));
        return 1;
    }
    agent::PollStore& s = **store;
    QObject::connect(&s, &agent::PollStore::appended, [&s] {
        std::printf("durable %llu\n", static_cast<unsigned long long>(s.durable_seq()));
        std::fflush(stdout);
    });
    QTimer pass;
    QObject::connect(&pass, &QTimer::timeout, [&s] {
        for (int k = 0; k < 7; ++k) {
            const std::uint64_t seq = s.last_seq() + 1;
            if (!s.append(test::time_for(seq), test::meter_for(seq), test::samples_for(seq))) {
                std::fprintf(stderr, "append failed\n");
                std::exit(1);
            }
        }
    });
    pass.start(0);
    std::printf("open %llu\n", static_cast<unsigned long long>(s.last_seq()));
    std::fflush(stdout);
    return app.exec();
}
