#pragma once
// Every question and message the tool puts to the operator goes through this
// interface: the desktop shows Qt dialogs, tests script the answers and keep
// every text shown. Each call is awaited: the caller goes on when the
// operator has answered, and the event loop runs meanwhile. A message whose
// end nobody needs to wait for may be shown without awaiting it.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace dpm::platform {

struct SaveRequest {
    QString directory;
    QString file_name; // proposed name, without directory
    QString extension; // default extension, without the dot
    QString filter;    // e.g. "*.xlsx"
};

struct OpenRequest {
    QString directory;
    QString filter; // e.g. "*.json"
};

class Prompt {
public:
    virtual ~Prompt() = default;
    // A message with an OK button; an empty title is the application's.
    virtual QCoro::Task<> message(QString text, QString title = {}) = 0;
    // OK/Cancel: true for OK.
    virtual QCoro::Task<bool> ok_cancel(QString text, QString title = {}) = 0;
    // Retry/Cancel: true for Retry.
    virtual QCoro::Task<bool> retry_cancel(QString text, QString title = {}) = 0;
    // Save dialog with an overwrite question; empty when cancelled.
    virtual QCoro::Task<std::optional<QString>> save_file(SaveRequest request) = 0;
    // Open dialog for an existing file; empty when cancelled (and where
    // nobody can choose one, as on the command line).
    virtual QCoro::Task<std::optional<QString>> open_file(OpenRequest) { co_return std::nullopt; }
};

} // namespace dpm::platform
