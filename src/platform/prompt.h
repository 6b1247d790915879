#pragma once
// Every question and message the tool puts to the operator goes through this
// interface: the desktop shows Qt dialogs, tests script the answers and keep
// every text shown.

#include <QString>

#include <optional>

namespace dpm::platform {

struct SaveRequest {
    QString directory;
    QString file_name; // proposed name, without directory
    QString extension; // default extension, without the dot
    QString filter;    // e.g. "*.xlsx"
};

class Prompt {
public:
    virtual ~Prompt() = default;
    // A message with an OK button; an empty title is the application's.
    virtual void message(const QString& text, const QString& title = {}) = 0;
    // OK/Cancel: true for OK.
    virtual bool ok_cancel(const QString& text, const QString& title = {}) = 0;
    // Retry/Cancel: true for Retry.
    virtual bool retry_cancel(const QString& text, const QString& title = {}) = 0;
    // Save dialog with an overwrite question; empty when cancelled.
    virtual std::optional<QString> save_file(const SaveRequest& request) = 0;
};

} // namespace dpm::platform
