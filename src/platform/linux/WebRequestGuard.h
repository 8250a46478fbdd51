#pragma once

#include <webkit/webkit.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/ZVWhitelist.h"
#include "platform/Log.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

class WebKitBrowserView;
class WebSocketRuleList;

// What the guard judges by: the host's whitelist (made from "ExternalHosts") and the
// folders whose files the page may read.
struct RequestGuardConfig {
    std::shared_ptr<const access::ZVWhitelist> whitelist;
    // The bundle's web folder. Its author may link files from elsewhere into it (the page
    // library is often linked in): what its symlinks point to is the bundle's content too.
    std::filesystem::path webFolder;
    // The app's documents and temporary folders. The page's files there are its own;
    // symlinks in them are not followed out.
    std::vector<std::filesystem::path> appFolders;
};

// The request guard of the app's web views (the UI-process half).
//
// Everything a page loads besides its navigations (pictures, scripts, XHR and fetch,
// media) is judged in the web process by the guard's extension (see webextension/): a
// governed scheme to a refused host is rewritten to a private scheme, which this side
// answers with the synthetic 401 refusal, so the host never sees the request; a file
// outside the app's folders is stopped. WebSocket connections pass no request hook of
// WebKitGTK, so a content-blocker rule list keeps them to the allowed hosts.
//
// The rule list is prepared when the guard is made, asynchronously (loaded when an earlier
// start compiled it, else compiled: see WebSocketRuleList). Until it is ready the
// views' loads are held (the page does not run), for at most kRuleListWait; should the
// compiler take longer, the page starts without it, WebSocket connections opened before
// it is ready are not guarded, and the log says so.
//
// Made once per web context, before its first web process starts (WebKit takes the
// extension's settings and the sandbox's folders only then).
class WebRequestGuard {
public:
    static constexpr std::chrono::milliseconds kRuleListWait{2000};

    WebRequestGuard(WebKitWebContext* context, RequestGuardConfig config,
                    const std::filesystem::path& ruleListFolder, Log& log);
    ~WebRequestGuard();
    WebRequestGuard(const WebRequestGuard&) = delete;
    WebRequestGuard& operator=(const WebRequestGuard&) = delete;

    // Puts a new view under the guard: its refusals are logged and the rule list applies
    // to it (its loads wait for the list while it compiles).
    void attach(const std::shared_ptr<WebKitBrowserView>& view);

    // Where the extension module is: $ZARVEL_WEBEXT_DIR, else the build tree's folder when
    // it holds the module, else the installed folder; none when none holds it.
    static std::optional<std::filesystem::path> extensionDirectory();

    // The folders (and linked files) as the extension compares them: each folder as given
    // and with every symlink resolved, existing ones only, and the real targets of the
    // symlinks inside the web folder.
    static std::vector<std::string> resolvedRoots(const RequestGuardConfig& config);

private:
    struct SchemeHandler;

    static std::vector<std::string> linkTargets(const std::filesystem::path& webFolder);

    void installExtension(const std::vector<std::string>& roots);
    void registerRefusedScheme();
    void compileRuleList(const std::string& json, const std::filesystem::path& folder);
    void ruleListReady(WebKitUserContentFilter* list, const std::string& error);
    void stopWaiting();
    void addRuleList(WebKitBrowserView& view);
    static gboolean onWaitOver(gpointer self);

    GRef<WebKitWebContext> context_;
    RequestGuardConfig config_;
    Log& log_;
    std::unique_ptr<WebSocketRuleList> ruleListSource_;
    WebKitUserContentFilter* ruleList_ = nullptr;  // owned; null until ready
    bool compiling_ = false;
    guint waitTimer_ = 0;
    std::vector<std::weak_ptr<WebKitBrowserView>> views_;
};

}  // namespace zarvel::platform::linux_backend
