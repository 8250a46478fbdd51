#pragma once

#include <optional>
#include <string>
#include <utility>

#include "bridge/CommandQueue.h"
#include "platform/sim/SimWebView.h"

namespace zarvel::testing {

// The page as the bridge sees it, and nothing more: it hands over its queue text once,
// then an empty queue, and keeps the flushing flag as the page library does. Other
// statements (callback scripts) are taken and dropped, as a page that ran them would,
// so that memory stays flat over millions of flushes.
class LeanPage {
public:
    explicit LeanPage(platform::sim::SimWebView& view, std::string queueText = "[]") : pending_(std::move(queueText))
    {
        view.responder = [this](const std::string& statement) -> std::optional<std::string> {
            if (statement == CommandQueue::fetchAndClearWhenEmpty()) {
                std::string queue = std::exchange(pending_, "[]");
                if (queue == "[]")
                    flushing = false;
                return queue;
            }
            if (statement == CommandQueue::kSetFlushing)
                flushing = true;
            else if (statement == CommandQueue::kClearFlushing)
                flushing = false;
            return std::string();
        };
    }

    void setQueueText(std::string text) { pending_ = std::move(text); }

    bool flushing = false;

private:
    std::string pending_;
};

}  // namespace zarvel::testing
