#pragma once

#include <memory>

#include "platform/BrowserView.h"

namespace zarvel {

// The embedded host's web view. It has no behaviour of its own: loads, scripts, settings
// and its delegate all pass on to the platform's web view it wraps, and its end is that
// view's end.
class UIZarView : public platform::BrowserView {
public:
    explicit UIZarView(std::shared_ptr<platform::BrowserView> platformView) : platformView_(std::move(platformView)) {}

    const std::shared_ptr<platform::BrowserView>& platformView() const { return platformView_; }

    void setDelegate(platform::BrowserViewDelegate* delegate) override { platformView_->setDelegate(delegate); }
    void applySettings(const platform::BrowserSettings& settings) override { platformView_->applySettings(settings); }
    void loadRequest(const std::string& url, std::chrono::milliseconds timeout) override
    {
        platformView_->loadRequest(url, timeout);
    }
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override
    {
        platformView_->loadHTMLString(html, baseURL);
    }
    std::optional<std::string> mainDocumentURL() const override { return platformView_->mainDocumentURL(); }
    std::optional<std::string> userAgent() const override { return platformView_->userAgent(); }
    void evaluateStatements(std::vector<std::string> statements, Completion done) override
    {
        platformView_->evaluateStatements(std::move(statements), std::move(done));
    }
    void callWithText(const std::string& body, const std::string& text, Completion done) override
    {
        platformView_->callWithText(body, text, std::move(done));
    }
    void setPostReceiver(platform::PagePostReceiver* receiver) override { platformView_->setPostReceiver(receiver); }

protected:
    // Never reached: every evaluation passes on whole, above.
    void runScript(const Script& script, Completion done) override
    {
        platformView_->evaluate(script.text, std::move(done));
    }

private:
    std::shared_ptr<platform::BrowserView> platformView_;
};

}  // namespace zarvel
