#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
    void callWithText(const std::string& body, const std::string& text, Completion done = {}) override
    {
        page_->callWithText(body, text, std::move(done));
    }

    // While a delivery is set, scripts written outside a pass that need no answer go to it
    // instead of straight to the page (the post path sequences them with its replies).
    using Delivery = std::function<void(std::vector<std::string> statements)>;
    void setDelivery(Delivery delivery) { delivery_ = std::move(delivery); }

    // While collecting, scripts without a completion are kept; one that needs the page's
    // answer goes at once, after everything kept so far.
    void startCollecting() { collecting_ = true; }
    void stopCollecting() { collecting_ = false; }
    // The scripts kept so far, in order; the channel forgets them.
    std::vector<std::string> takeCollected() { return std::exchange(collected_, {}); }

    // Until the first page has loaded there is no page library to run a script that a plugin
    // writes unasked (a location error at launch, say). Such a script, written with
    // evaluateAfterLoad, is kept until the host takes the kept ones for its page-load
    // evaluation, where they go after the page-load statements, in order.
    void evaluateAfterLoad(std::string script)
    {
        if (pageLoaded_)
            evaluate(std::move(script));
        else
            heldUntilLoaded_.push_back(std::move(script));
    }
    std::vector<std::string> takeHeldUntilLoaded()
    {
        pageLoaded_ = true;
        return std::exchange(heldUntilLoaded_, {});
    }

    platform::WebView& page() { return *page_; }
    std::optional<std::string> userAgent() const override { return page_->userAgent(); }

protected:
    void runScript(const Script& script, Completion done) override;

private:
    std::shared_ptr<platform::WebView> page_;
    std::vector<std::string> collected_;
    bool collecting_ = false;
    Delivery delivery_;
    std::vector<std::string> heldUntilLoaded_;
    bool pageLoaded_ = false;
};

}  // namespace zarvel
