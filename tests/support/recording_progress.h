#pragma once
// A Progress that keeps what the operation reported.

#include "platform/progress.h"

#include <QStringList>

namespace dpm::test {

class RecordingProgress : public platform::Progress {
public:
    void set_message(const QString& text) override { messages << text; }
    void enable_button() override { ++buttons_enabled; }
    void start_close_timer() override { ++close_timers; }

    QStringList messages;
    int buttons_enabled = 0;
    int close_timers = 0;
};

} // namespace dpm::test
