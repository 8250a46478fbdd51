#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/WebView.h"

namespace zarvel::platform::sim {

// A web view without a page: it records every evaluation and every statement in order
// and answers at once, so that tests of the bridge stay synchronous. Answers come from
// the responder when one is set, else from answers queued per statement, else empty.
class SimWebView : public WebView {
public:
    using Responder = std::function<std::optional<std::string>(const std::string& statement)>;

    // Queues the answer for the next evaluation of exactly this statement.
    void answer(const std::string& statement, std::string value);
    // Makes the next evaluation fail as a script that does not parse would: nothing of it runs.
    void failNextEvaluation() { failNext_ = true; }

    Responder responder;
    std::vector<std::string> evaluations;  // the text of each evaluation, as the page would get it
    std::vector<std::string> statements;   // every statement the page ran, in order

protected:
    void runScript(const Script& script, Completion done) override;

private:
    std::map<std::string, std::deque<std::string>> answers_;
    bool failNext_ = false;
};

}  // namespace zarvel::platform::sim
