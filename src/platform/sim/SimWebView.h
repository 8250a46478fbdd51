#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/BrowserView.h"

namespace zarvel::platform::sim {

// A web view without a page: it records every evaluation and every statement in order
// and answers at once, so that tests of the bridge stay synchronous. Answers come from
// the responder when one is set, else from answers queued per statement, else empty.
// Loads are recorded; tests play navigations through the delegate.
class SimWebView : public BrowserView {
public:
    void setDelegate(BrowserViewDelegate* newDelegate) override { delegate = newDelegate; }
    void applySettings(const BrowserSettings& newSettings) override { settings = newSettings; }
    void loadRequest(const std::string& url, std::chrono::milliseconds timeout) override
    {
        loadedURLs.push_back(url);
        lastTimeout = timeout;
    }
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override
    {
        loadedHTML.push_back(html);
    }
    std::optional<std::string> mainDocumentURL() const override { return documentURL; }
    std::optional<std::string> userAgent() const override { return pageUserAgent; }
    void setPostReceiver(PagePostReceiver* receiver) override { postReceiver = receiver; }

    using Responder = std::function<std::optional<std::string>(const std::string& statement)>;

    // Queues the answer for the next evaluation of exactly this statement.
    void answer(const std::string& statement, std::string value);
    // Makes the next evaluation fail as a script that does not parse would: nothing of it runs.
    void failNextEvaluation() { failNext_ = true; }

    Responder responder;
    std::vector<std::string> evaluations;  // the text of each evaluation, as the page would get it
    std::vector<std::string> statements;   // every statement the page ran, in order

    BrowserViewDelegate* delegate = nullptr;
    BrowserSettings settings;
    std::vector<std::string> loadedURLs;
    std::vector<std::string> loadedHTML;
    std::chrono::milliseconds lastTimeout{0};
    std::optional<std::string> documentURL;
    std::optional<std::string> pageUserAgent;
    PagePostReceiver* postReceiver = nullptr;

protected:
    void runScript(const Script& script, Completion done) override;

private:
    std::map<std::string, std::deque<std::string>> answers_;
    bool failNext_ = false;
};

}  // namespace zarvel::platform::sim
