#pragma once
// The program's context for a benchmark: what main() builds, with a prompt
// nobody answers and the meter under test as COM1 at the given baud rate.

#include "app/app_context.h"
#include "bench_support.h"

namespace dpm::bench {

struct Context {
    explicit Context(const QString& meter_link, int baud = 9600) {
        app.ports.set(1, meter_link);
        link::LinkSettings s;
        s.baud = baud;
        app.line.set_settings(s);
    }
    ~Context() {
        // Nothing a benchmark started outlives it.
        app.jobs.abort_all();
        while (app.jobs.running() > 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QuietPrompt prompt;
    app::AppContext app{prompt};
};

} // namespace dpm::bench
