/*
 * Sets up the GTK and WebKit side of the application: one WebKit web context and one persistent
 * network session are made at construction, with storage and cache under the data folder. Windows
 * and web views are made on demand and remembered only weakly, while the caller owns them. URLs go
 * to the system's default handler asynchronously, and each launch carries the shell's single
 * cancellable. The destructor cancels that cancellable, so launches that finish afterwards free
 * their records but log nothing.
 */
#include "platform/linux/GtkApplicationShell.h"

#include "platform/linux/GtkShellWindow.h"
#include "platform/linux/WebKitBrowserView.h"

namespace zarvel::platform::linux_backend {

namespace {

// Heap record for one launch, owned by launchFinished; it carries its own GRef to the shell's
// cancellable for the check made when the launch ends.
struct PendingLaunch {
    Log& log;
    std::string url;
    GRef<GCancellable> cancellable;
};

void launchFinished(GObject*, GAsyncResult* result, gpointer data)
{
    // Takes ownership back from the user-data pointer, so the record is freed on every path out of
    // the callback.
    std::unique_ptr<PendingLaunch> pending(static_cast<PendingLaunch*>(data));
    GError* rawError = nullptr;
    g_app_info_launch_default_for_uri_finish(result, &rawError);
    GErrorPtr error(rawError);
    // A launch cancelled by the shell's destructor also ends in an error; only errors from
    // launches that were not cancelled are logged.
    if (error && !g_cancellable_is_cancelled(pending->cancellable.get()))
        pending->log.write("Cannot open " + pending->url + ": " + error->message);
}

}  // namespace

bool bridgePostsWanted()
{
    // g_strcmp0 accepts NULL, so an unset variable or any value other than exactly "signal" turns
    // posts on.
    return g_strcmp0(g_getenv("ZARVEL_BRIDGE"), "signal") != 0;
}

GtkApplicationShell::GtkApplicationShell(GtkApplication* application, Log& log, ShellConfig config)
    : application_(application),
      log_(log),
      config_(std::move(config)),
      context_(GRef<WebKitWebContext>::adopt(webkit_web_context_new())),
      cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
{
    // Storage goes to dataFolder/webkit and the cache to dataFolder/webkit-cache.
    auto data = (config_.dataFolder / "webkit").string();
    auto cache = (config_.dataFolder / "webkit-cache").string();
    session_ = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
}

GtkApplicationShell::~GtkApplicationShell()
{
    // Launches still in flight still call launchFinished, which frees their records without
    // logging.
    g_cancellable_cancel(cancellable_.get());
}

std::shared_ptr<Window> GtkApplicationShell::createWindow()
{
    auto window = std::make_shared<GtkShellWindow>(application_, config_.windowTitle, config_.tabletSize);
    window_ = window;
    return window;
}

std::shared_ptr<BrowserView> GtkApplicationShell::createWebView()
{
    // The guard is made once, with the first web view after setRequestGuard; every later view is
    // attached to that same guard.
    if (!guard_ && guardConfig_)
        guard_ = std::make_unique<WebRequestGuard>(context_.get(), session_.get(), *guardConfig_,
                                                   config_.dataFolder / "webkit-content-filters", log_);
    WebKitViewConfig viewConfig{context_.get(),          session_.get(),        &log_,
                                config_.developerExtras, config_.scriptDialogs, config_.bridgePosts};
    auto view = std::make_shared<WebKitBrowserView>(viewConfig);
    // Views made before a guard config was given are never attached to the guard made later.
    if (guard_)
        guard_->attach(view);
    webView_ = view;
    return view;
}

bool GtkApplicationShell::canOpenURL(const std::string& url)
{
    // g_uri_parse_scheme gives null for text with no valid scheme, such as a bare path, so such
    // text cannot be opened.
    GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
    if (!scheme)
        return false;
    GRef<GAppInfo> handler = GRef<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.get()));
    // True when GIO has a default application for the scheme; the handler reference is released at
    // once.
    return static_cast<bool>(handler);
}

void GtkApplicationShell::openURL(const std::string& url)
{
    GdkDisplay* display = gdk_display_get_default();
    GRef<GdkAppLaunchContext> context;
    // With no default display the launch still goes ahead, without a launch context.
    if (display)
        context = GRef<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display));
    // Freed by launchFinished, which GIO calls once for each launch, cancelled or not.
    auto* pending = new PendingLaunch{log_, url, cancellable_};
    g_app_info_launch_default_for_uri_async(url.c_str(), context ? G_APP_LAUNCH_CONTEXT(context.get()) : nullptr,
                                            cancellable_.get(), launchFinished, pending);
}

void GtkApplicationShell::acceptAllCookies(const std::string& storagePath)
{
    // The policy and the SQLite store apply to the shared session, and so to every web view made
    // from this shell.
    WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(session_.get());
    webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
    webkit_cookie_manager_set_persistent_storage(cookies, storagePath.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

void GtkApplicationShell::terminate(int exitCode)
{
    // Stored before quitting, so requestedExitCode reports it after the main loop has ended.
    exitCode_ = exitCode;
    // The same path as the user's quit: the main loop ends, then "shutdown".
    if (quitHandler_)
        quitHandler_();
    else
        g_application_quit(G_APPLICATION(application_));
}

}  // namespace zarvel::platform::linux_backend
