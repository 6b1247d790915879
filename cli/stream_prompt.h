#pragma once
// The command line's Prompt: messages go to stderr in the window's words and
// questions are answered No (Cancel), since nobody is there to answer; a
// command that goes on after a question of OK/Cancel (the records' time
// estimate) has them answered OK, printed all the same.

#include "platform/prompt.h"

#include <QTextStream>

namespace dpm::cli {

class StreamPrompt : public platform::Prompt {
public:
    explicit StreamPrompt(QTextStream& err, bool ok_answers_ok = false)
        : err_(err), ok_answers_ok_(ok_answers_ok) {}
    QCoro::Task<> message(QString text, QString = {}) override {
        err_ << text << Qt::endl;
        co_return;
    }
    QCoro::Task<bool> ok_cancel(QString text, QString = {}) override {
        err_ << text << Qt::endl;
        const bool ok = ok_answers_ok_;
        co_return ok;
    }
    QCoro::Task<bool> retry_cancel(QString text, QString = {}) override {
        err_ << text << Qt::endl;
        co_return false;
    }
    QCoro::Task<std::optional<QString>> save_file(platform::SaveRequest) override {
        co_return std::nullopt;
    }

private:
    QTextStream& err_;
    bool ok_answers_ok_;
};

} // namespace dpm::cli
