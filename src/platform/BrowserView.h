#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/PagePosts.h"
#include "platform/WebView.h"

namespace zarvel::platform {

// How a navigation came about, as the web view reports it.
enum class NavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

struct NavigationRequest {
    std::string url;  // the absolute URL text as the web view parsed it
    NavigationType type = NavigationType::Other;
};

// An uncaught error or unhandled promise rejection of the page's scripts, as the page saw it.
// Line and column count from 1; 0 and an empty file mean the place is not known.
struct PageError {
    std::string message;
    std::string file;
    int line = 0;
    int column = 0;
    std::string stack;  // the script engine's stack text, one frame a line; may be empty
};

// The web view's load and navigation callbacks, on the main thread.
class BrowserViewDelegate {
public:
    virtual ~BrowserViewDelegate() = default;
    virtual void webViewDidStartLoad() {}
    virtual void webViewDidReportError(const PageError& error) {}
    virtual void webViewDidFinishLoad() = 0;
    virtual void webViewDidFailLoad(const std::string& errorDescription) = 0;
    // Yes lets the web view load the request; no refuses it and the page stays.
    virtual bool shouldStartLoad(const NavigationRequest& request) = 0;
};

struct BrowserSettings {
    bool scalesPageToFit = false;
    bool allowsInlineMediaPlayback = false;
    // Left to the web view's own default when not given.
    std::optional<bool> mediaPlaybackRequiresUserAction;
};

// The whole web view the host owns: the page's scripts (WebView) plus loading.
class BrowserView : public WebView {
public:
    // The delegate must outlive the view or be reset first.
    virtual void setDelegate(BrowserViewDelegate* delegate) = 0;
    virtual void applySettings(const BrowserSettings& settings) = 0;
    virtual void loadRequest(const std::string& url, std::chrono::milliseconds timeout) = 0;
    virtual void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) = 0;
    // The URL of the document shown now, or nothing before the first load.
    virtual std::optional<std::string> mainDocumentURL() const = 0;
    // Offers the page the bridge's post path, whose messages go to the receiver (none takes
    // the offer back). A view without one ignores this: the page library then signals.
    // The receiver must outlive the view or be reset first.
    virtual void setPostReceiver(PagePostReceiver*) {}
};

}  // namespace zarvel::platform
