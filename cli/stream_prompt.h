#pragma once
// The command line's Prompt: messages go to stderr in the window's words and
// questions are answered No (Cancel), since nobody is there to answer.

#include "platform/prompt.h"

#include <QTextStream>

namespace dpm::cli {

class StreamPrompt : public platform::Prompt {
public:
    explicit StreamPrompt(QTextStream& err) : err_(err) {}
    void message(const QString& text, const QString&) override { err_ << text << Qt::endl; }
    bool ok_cancel(const QString& text, const QString&) override {
        return message(text, {}), false;
    }
    bool retry_cancel(const QString& text, const QString&) override {
        return message(text, {}), false;
    }
    std::optional<QString> save_file(const platform::SaveRequest&) override { return std::nullopt; }

private:
    QTextStream& err_;
};

} // namespace dpm::cli
