#pragma once
// What an operation tells its wait dialog: a message, the "确定" button
// enabled again, and the self-closing timer started. A dialog that is not
// open opens on any of these calls.

#include <QString>

namespace dpm::platform {

class Progress {
public:
    virtual ~Progress() = default;
    virtual void set_message(const QString& text) = 0;
    virtual void enable_button() = 0;
    virtual void start_close_timer() = 0;
};

// For callers that show no dialog (the command line).
class NoProgress : public Progress {
public:
    void set_message(const QString&) override {}
    void enable_button() override {}
    void start_close_timer() override {}
};

} // namespace dpm::platform
