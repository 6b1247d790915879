#pragma once
// A Prompt whose answers the test scripts, keeping every text shown. It
// answers at once, as an operator who never hesitates.

#include "platform/prompt.h"

#include <QStringList>

#include <deque>
#include <functional>

namespace dpm::test {

class ScriptedPrompt : public platform::Prompt {
public:
    QCoro::Task<> message(QString text, QString = {}) override {
        shown << text;
        if (on_shown) on_shown(text);
        co_return;
    }
    QCoro::Task<bool> ok_cancel(QString text, QString = {}) override { co_return answer(text); }
    QCoro::Task<bool> retry_cancel(QString text, QString = {}) override { co_return answer(text); }
    QCoro::Task<std::optional<QString>> save_file(platform::SaveRequest r) override {
        requests.push_back(r);
        co_return next(save_answers);
    }

    QCoro::Task<std::optional<QString>> open_file(platform::OpenRequest r) override {
        open_requests.push_back(r);
        co_return next(open_answers);
    }

    QStringList shown;
    std::deque<bool> answers; // empty: Cancel
    std::deque<std::optional<QString>> save_answers;
    std::vector<platform::SaveRequest> requests;
    std::deque<std::optional<QString>> open_answers;
    std::vector<platform::OpenRequest> open_requests;
    // Called as each message or question is shown: what else is on the screen then.
    std::function<void(const QString&)> on_shown;

private:
    // The next scripted file; none (Cancel) when the script has no more.
    static std::optional<QString> next(std::deque<std::optional<QString>>& answers) {
        if (answers.empty()) return std::nullopt;
        std::optional<QString> chosen = answers.front();
        answers.pop_front();
        return chosen;
    }
    bool answer(const QString& text) {
        shown << text;
        if (on_shown) on_shown(text);
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace dpm::test
