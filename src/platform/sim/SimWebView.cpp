/*
 * Answers scripts at once: each evaluation's text is recorded, then each statement is recorded and
 * answered in order, and the completion gets the answer of the last statement.
 */
#include "platform/sim/SimWebView.h"

namespace zarvel::platform::sim {

void SimWebView::runScript(const Script& script, Completion done)
{
    evaluations.push_back(script.text);
    EvaluationResult result;
    // A failed evaluation records its text but none of its statements, and the completion gets ok
    // false.
    if (failNext_) {
        failNext_ = false;
        result.ok = false;
    } else {
        for (const auto& statement : script.statements) {
            statements.push_back(statement);
            // Cleared per statement, so only the last statement's answer reaches the completion,
            // and a last statement with no answer gives an empty value.
            result.value.clear();
            if (responder) {
                if (auto value = responder(statement)) {
                    result.value = *value;
                    continue;
                }
            }
            // Queued answers are used once each, oldest first; the responder, when it answers,
            // leaves the queue untouched.
            auto queued = answers_.find(statement);
            if (queued != answers_.end() && !queued->second.empty()) {
                result.value = std::move(queued->second.front());
                queued->second.pop_front();
            }
        }
    }
    if (done)
        done(result);
}

void SimWebView::answer(const std::string& statement, std::string value)
{
    answers_[statement].push_back(std::move(value));
}

}  // namespace zarvel::platform::sim
