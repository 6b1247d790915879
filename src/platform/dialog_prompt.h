#pragma once
// The operator-facing Prompt: Qt message boxes and the save dialog, over the
// window they belong to. A presence hook hears when a prompt opens and
// closes, so topmost helpers (the wait dialog) can step aside meanwhile.

#include "platform/prompt.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QWidget;

namespace dpm::platform {

class DialogPrompt : public Prompt {
public:
    explicit DialogPrompt(QWidget* parent) : parent_(parent) {}
    void set_parent(QWidget* parent) { parent_ = parent; }
    void set_presence_hook(std::function<void(bool open)> hook) { presence_ = std::move(hook); }
    void message(const QString& text, const QString& title) override;
    bool ok_cancel(const QString& text, const QString& title) override;
    bool retry_cancel(const QString& text, const QString& title) override;
    std::optional<QString> save_file(const SaveRequest& request) override;

private:
    class Presence;
    QWidget* owner() const;
    QPointer<QWidget> parent_;
    std::function<void(bool)> presence_;
    int depth_ = 0;
};

} // namespace dpm::platform
