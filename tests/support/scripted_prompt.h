#pragma once
// A Prompt whose answers the test scripts, keeping every text shown.

#include "platform/prompt.h"

#include <QStringList>

#include <deque>

namespace dpm::test {

class ScriptedPrompt : public platform::Prompt {
public:
    void message(const QString& text, const QString&) override { shown << text; }
    bool ok_cancel(const QString& text, const QString&) override { return answer(text); }
    bool retry_cancel(const QString& text, const QString&) override { return answer(text); }
    std::optional<QString> save_file(const platform::SaveRequest& r) override {
        requests.push_back(r);
        if (save_answers.empty()) return std::nullopt;
        const QString path = save_answers.front().value_or(QString());
        const bool chosen = save_answers.front().has_value();
        save_answers.pop_front();
        return chosen ? std::optional<QString>(path) : std::nullopt;
    }

    QStringList shown;
    std::deque<bool> answers; // empty: Cancel
    std::deque<std::optional<QString>> save_answers;
    std::vector<platform::SaveRequest> requests;

private:
    bool answer(const QString& text) {
        shown << text;
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace dpm::test
