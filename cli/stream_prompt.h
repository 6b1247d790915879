#pragma once
// The command line's Prompt: messages go to stderr in the window's words and
// questions are answered No (Cancel), since nobody is there to answer; a
// command that goes on after a question of OK/Cancel (the records' time
// estimate) has them answered OK, printed all the same. A progress line
// being drawn is erased before each text and drawn again below it.

#include "terminal_progress.h"

#include "platform/prompt.h"

#include <QTextStream>

namespace dpm::cli {

class StreamPrompt : public platform::Prompt {
public:
    explicit StreamPrompt(QTextStream& err, bool ok_answers_ok = false,
                          TerminalProgress* progress = nullptr)
        : err_(err), ok_answers_ok_(ok_answers_ok), progress_(progress) {}
    QCoro::Task<> message(QString text, QString = {}) override {
        say(text);
        co_return;
    }
    QCoro::Task<bool> ok_cancel(QString text, QString = {}) override {
        say(text);
        const bool ok = ok_answers_ok_;
        co_return ok;
    }
    QCoro::Task<bool> retry_cancel(QString text, QString = {}) override {
        say(text);
        co_return false;
    }
    QCoro::Task<std::optional<QString>> save_file(platform::SaveRequest) override {
        co_return std::nullopt;
    }

private:
    void say(const QString& text) {
        if (progress_) progress_->clear();
        err_ << text << Qt::endl;
    }
    QTextStream& err_;
    bool ok_answers_ok_;
    TerminalProgress* progress_;
};

} // namespace dpm::cli
