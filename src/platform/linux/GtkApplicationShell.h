#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Log.h"
#include "platform/linux/GRef.h"
#include "platform/linux/WebRequestGuard.h"

namespace zarvel::platform::linux_backend {

class GtkShellWindow;
class WebKitBrowserView;

struct ShellConfig {
    std::string windowTitle = "Zarvel";
    // The app's own data folder: WebKit keeps its storage and cache below it.
    std::filesystem::path dataFolder;
    bool developerExtras = false;
    // The window opens at a tablet's size rather than a phone's.
    bool tabletSize = false;
    // Where the web views show the page's own alert(), confirm() and prompt().
    Dialogs* scriptDialogs = nullptr;
    // Whether the web views offer pages the bridge's post path (else pages signal).
    bool bridgePosts = true;
};

// Whether this process offers pages the post path: ZARVEL_BRIDGE=signal keeps them on the
// signal and pull (the tests run both paths).
bool bridgePostsWanted();

// The windowing side on GTK 4 and WebKitGTK: the window, the web view, the system's URL
// handlers (GIO), and one persistent WebKit network session per app.
class GtkApplicationShell : public Application {
public:
    GtkApplicationShell(GtkApplication* application, Log& log, ShellConfig config);
    ~GtkApplicationShell() override;
    GtkApplicationShell(const GtkApplicationShell&) = delete;
    GtkApplicationShell& operator=(const GtkApplicationShell&) = delete;

    // Application
    std::shared_ptr<Window> createWindow() override;
    std::shared_ptr<BrowserView> createWebView() override;
    bool canOpenURL(const std::string& url) override;
    void openURL(const std::string& url) override;
    int statusBarOrientation() override { return statusBarOrientation_; }
    void setStatusBarOrientation(int orientation) override { statusBarOrientation_ = orientation; }
    // A desktop has no network activity indicator.
    void setNetworkActivityIndicatorVisible(bool) override {}
    void acceptAllCookies(const std::string& storagePath) override;
    void terminate(int exitCode) override;

    // What the request guard of the web views judges by. Given before the first web view
    // is made (the guard is made with it, before the web process starts, as it needs);
    // without it the web views are not guarded.
    void setRequestGuard(RequestGuardConfig config) { guardConfig_ = std::move(config); }

    // How terminate ends the application (the command line waits for its pictures);
    // without one it quits at once.
    void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

    // The exit code asked for with terminate, if it was called.
    std::optional<int> requestedExitCode() const { return exitCode_; }
    // The window and the web view made last, while they exist.
    std::shared_ptr<GtkShellWindow> mainWindow() const { return window_.lock(); }
    std::shared_ptr<WebKitBrowserView> mainWebView() const { return webView_.lock(); }

    WebKitWebContext* webContext() const { return context_.get(); }
    WebKitNetworkSession* networkSession() const { return session_.get(); }

private:
    GtkApplication* application_;
    Log& log_;
    ShellConfig config_;
    GRef<WebKitWebContext> context_;
    GRef<WebKitNetworkSession> session_;
    GRef<GCancellable> cancellable_;
    std::optional<RequestGuardConfig> guardConfig_;
    std::unique_ptr<WebRequestGuard> guard_;
    std::weak_ptr<GtkShellWindow> window_;
    std::weak_ptr<WebKitBrowserView> webView_;
    int statusBarOrientation_ = 1;
    std::optional<int> exitCode_;
    std::function<void()> quitHandler_;
};

}  // namespace zarvel::platform::linux_backend
