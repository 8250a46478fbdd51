#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/WebView.h"

namespace zarvel {

// The web view as plugins see it. It passes every evaluation straight to the page,
// except while the command queue runs the commands of a fetch: then scripts written by
// actions are held back and go to the page together with the next fetch, in their
// order, so that a pass costs one round trip however many callbacks it answers.
class PageChannel : public platform::WebView {
public:
    explicit PageChannel(std::shared_ptr<platform::WebView> page) : page_(std::move(page)) {}

    void evaluateStatements(std::vector<std::string> statements, Completion done) override;

    // While collecting, scripts without a completion are kept; one that needs the page's
    // answer goes at once, after everything kept so far.
    void startCollecting() { collecting_ = true; }
    void stopCollecting() { collecting_ = false; }
    // The scripts kept so far, in order; the channel forgets them.
    std::vector<std::string> takeCollected() { return std::exchange(collected_, {}); }

    platform::WebView& page() { return *page_; }
    std::optional<std::string> userAgent() const override { return page_->userAgent(); }

protected:
    void runScript(const Script& script, Completion done) override;

private:
    std::shared_ptr<platform::WebView> page_;
    std::vector<std::string> collected_;
    bool collecting_ = false;
};

}  // namespace zarvel
