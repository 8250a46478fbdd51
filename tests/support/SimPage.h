#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bridge/CommandQueue.h"
#include "bridge/JsonText.h"
#include "platform/sim/SimWebView.h"

namespace zarvel::testing {

// The page side of the bridge, as far as the native side can see it: a command queue,
// the flushing flag, and a record of every other statement the page ran.
class SimPage {
public:
    explicit SimPage(platform::sim::SimWebView& view)
    {
        view.responder = [this](const std::string& statement) { return run(statement); };
    }

    void queue(std::string commandText) { queued_.push_back(std::move(commandText)); }

    bool flushing = false;
    std::vector<std::string> scripts;  // statements other than the bridge's own
    // Runs after each such statement, for pages that queue commands from callbacks.
    std::function<void(const std::string&)> onScript;

private:
    std::optional<std::string> run(const std::string& statement)
    {
        if (statement == CommandQueue::kSetFlushing) {
            flushing = true;
            return "";
        }
        if (statement == CommandQueue::kClearFlushing) {
            flushing = false;
            return "";
        }
        if (statement == CommandQueue::fetchAndClearWhenEmpty() || statement == CommandQueue::kFetch) {
            std::string text = toJsonText(Value(queued_));
            queued_.clear();
            if (text == "[]" && statement != CommandQueue::kFetch)
                flushing = false;
            return text;
        }
        scripts.push_back(statement);
        if (onScript)
            onScript(statement);
        return std::nullopt;
    }

    std::vector<std::string> queued_;
};

inline std::string commandText(const std::string& service, const std::string& action, Value arguments,
                               Value options = absentValue())
{
    Value command = {{"className", service}, {"methodName", action}, {"arguments", std::move(arguments)}};
    if (!isAbsent(options))
        command["options"] = std::move(options);
    return toJsonText(command);
}

}  // namespace zarvel::testing
