#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/BrowserView.h"
#include "platform/Dialogs.h"
#include "platform/Log.h"
#include "platform/linux/GRef.h"
#include "platform/linux/WebKitBridgePosts.h"

namespace zarvel::platform::linux_backend {

// What every web view of the application shares.
struct WebKitViewConfig {
    WebKitWebContext* context = nullptr;
    WebKitNetworkSession* networkSession = nullptr;
    Log* log = nullptr;
    // WebKit's inspector (`zarvel run --inspector`).
    bool developerExtras = false;
    // Where the page's own alert(), confirm() and prompt() are shown; WebKit's own dialogs
    // without.
    Dialogs* scriptDialogs = nullptr;
    // Whether pages are offered the bridge's post path; without it they signal (tests of the
    // signal path turn it off).
    bool bridgePosts = true;
};

// The host's web view on WebKitGTK: evaluations run asynchronously in page order, every
// navigation of every frame is put to the delegate, and load events are reported as the
// host expects them (one finish or one failure per load).
class WebKitBrowserView : public BrowserView {
public:
    // The failure told when a requested page has not answered within its time-out.
    static constexpr const char* kTimedOutDescription = "The request timed out.";

    explicit WebKitBrowserView(const WebKitViewConfig& config);
    ~WebKitBrowserView() override;
    WebKitBrowserView(const WebKitBrowserView&) = delete;
    WebKitBrowserView& operator=(const WebKitBrowserView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
    WebKitWebView* webKitView() const { return view_.get(); }

    // BrowserView
    void setDelegate(BrowserViewDelegate* delegate) override { delegate_ = delegate; }
    void applySettings(const BrowserSettings& settings) override;
    void loadRequest(const std::string& url, std::chrono::milliseconds timeout) override;
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override;
    std::optional<std::string> mainDocumentURL() const override;
    std::optional<std::string> userAgent() const override;
    void setPostReceiver(PagePostReceiver* receiver) override;
    void callWithText(const std::string& body, const std::string& text, Completion done = {}) override;

    // Called after the delegate each time a load of the main frame finishes (the command
    // line takes its screenshot and starts its scripted events from here).
    void setLoadFinishedObserver(std::function<void()> observer) { loadFinishedObserver_ = std::move(observer); }
    // Called after the delegate for each uncaught error of the page (`--fail-on-error`).
    void setPageErrorObserver(std::function<void(const PageError&)> observer)
    {
        pageErrorObserver_ = std::move(observer);
    }

protected:
    void runScript(const Script& script, Completion done) override;

private:
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError*, gpointer);
    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest*, gpointer);
    static gboolean onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static gboolean onLoadTimeout(gpointer);
    static void onPageError(WebKitUserContentManager*, JSCValue* message, gpointer);

    // The script message handler the page's error reporter posts to.
    static constexpr const char* kPageErrorHandler = "zarvelPageError";
    void reportPageErrors();

    bool decideNavigation(WebKitNavigationPolicyDecision* decision, bool newWindow);
    bool shouldStartLoad(const std::string& url, WebKitNavigationAction* action);
    void loadFinished();
    bool loadFailed(const char* uri, const GError* error);
    void startLoadTimer(std::chrono::milliseconds timeout);
    void stopLoadTimer();
    void log(const std::string& line) const;

    GRef<WebKitWebView> view_;
    GRef<GCancellable> cancellable_;
    std::unique_ptr<WebKitBridgePosts> posts_;
    Log* log_ = nullptr;
    Dialogs* scriptDialogs_ = nullptr;
    BrowserViewDelegate* delegate_ = nullptr;
    std::function<void()> loadFinishedObserver_;
    std::function<void(const PageError&)> pageErrorObserver_;
    // The load the web view runs now has failed (its "finished" event is not a finish).
    bool currentLoadFailed_ = false;
    // Set once a main-frame load has committed: before that there is no document.
    bool committed_ = false;
    // A URL the host already let through as a new-window navigation, now loaded here.
    std::optional<std::string> preapprovedURL_;
    // A new-window navigation the host allowed, until WebKit asks for the window.
    std::optional<std::string> approvedNewWindowURL_;
    // The request whose time runs, and its timer.
    std::optional<std::string> timedURL_;
    guint loadTimer_ = 0;
};

}  // namespace zarvel::platform::linux_backend
