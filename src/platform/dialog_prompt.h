#pragma once
// The operator-facing Prompt: Qt message boxes and the save dialog.

#include "platform/prompt.h"

class QWidget;

namespace dpm::platform {

class DialogPrompt : public Prompt {
public:
    explicit DialogPrompt(QWidget* parent) : parent_(parent) {}
    void message(const QString& text, const QString& title) override;
    bool ok_cancel(const QString& text, const QString& title) override;
    bool retry_cancel(const QString& text, const QString& title) override;
    std::optional<QString> save_file(const SaveRequest& request) override;

private:
    QWidget* parent_;
};

} // namespace dpm::platform
