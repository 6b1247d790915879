#pragma once
// The operator-facing Prompt: Qt message boxes and the save dialog, modal
// over the window they belong to, each awaited without a nested event loop.
// A presence hook hears when prompts open and close, so topmost helpers
// (the wait dialog) can step aside meanwhile.

#include "platform/prompt.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QDialog;

class QFileDialog;

namespace dpm::platform {

// The title of every message box that names none of its own.
QString message_title();

class DialogPrompt : public Prompt {
public:
    explicit DialogPrompt(QWidget* parent) : parent_(parent) {}
    void set_parent(QWidget* parent) { parent_ = parent; }
    void set_presence_hook(std::function<void(bool open)> hook) { presence_ = std::move(hook); }
    QCoro::Task<> message(QString text, QString title = {}) override;
    QCoro::Task<bool> ok_cancel(QString text, QString title = {}) override;
    QCoro::Task<bool> retry_cancel(QString text, QString title = {}) override;
    QCoro::Task<std::optional<QString>> save_file(SaveRequest request) override;
    QCoro::Task<std::optional<QString>> open_file(OpenRequest request) override;

private:
    QWidget* owner() const;
    // Shows the dialog and awaits its end; `done` reads the answer while the dialog still exists.
    QCoro::Task<> show(QDialog* dialog, std::function<void(int)> done);
    // Shows a file dialog; the file chosen, or none.
    QCoro::Task<std::optional<QString>> chosen_file(QFileDialog* dialog);
    QCoro::Task<int> ask(int icon, QString text, QString title, int buttons, int default_button);

    QPointer<QWidget> parent_;
    std::function<void(bool)> presence_;
    int open_ = 0;
};

} // namespace dpm::platform
