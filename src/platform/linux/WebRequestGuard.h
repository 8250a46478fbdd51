#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/UrlLoading.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

class LoopbackProxy;
class WebKitBrowserView;
class WebSocketRuleList;

// What the guard judges by, made by the application from its settings: the guard itself
// knows no rule.
struct RequestGuardConfig {
    // Judges each request the web view's network process makes (through the proxy) and each
    // refusal of the web process; its refusal is what the page receives. Without one, every
    // request that reaches the guard is refused.
    std::shared_ptr<RequestFilter> judge;
    // The "ExternalHosts" entries, handed as they are to the web-process module, which
    // judges the page's requests by them (none: every governed request is refused).
    std::optional<std::vector<std::string>> externalHosts;
    // The content-blocker rule list that refuses WebSocket connections in the web process;
    // none when it refuses nothing (the proxy still judges every socket).
    std::optional<std::string> webSocketRules;
    // The bundle's web folder. Its author may link files from elsewhere into it (the page
    // library is often linked in): what its symlinks point to is the bundle's content too.
    std::filesystem::path webFolder;
    // The app's documents and temporary folders. The page's files there are its own;
    // symlinks in them are not followed out.
    std::vector<std::filesystem::path> appFolders;
    // The loopback proxy under the other layers. Only a benchmark turns it off, to measure
    // what it costs.
    bool proxy = true;
};

// The request guard of the app's web views (the UI-process half). Three layers:
//
// - Everything a page loads besides its navigations (pictures, scripts, XHR and fetch,
//   media, and the loads of its frames and dedicated workers) is judged in the web process
//   by the guard's extension (see webprocess/): a governed scheme to a refused host is
//   rewritten to a private scheme, which this side answers with the synthetic 401
//   refusal, so the host never sees the request; a file outside the app's folders is
//   stopped.
// - A loopback proxy (LoopbackProxy) is the backstop under it: every connection of the
//   network process goes through it and is judged there, whatever made it (contexts with
//   no page, WebSockets, speculative connections, downloads) and on every redirect hop.
//   It judges from the first request on, so nothing waits for the other layers and
//   nothing fails open.
// - WebSocket connections pass no request hook of WebKitGTK; a content-blocker rule list
//   refuses those to hosts outside the whitelist in the web process already, once it is
//   ready (loaded when an earlier start compiled it, else compiled: see
//   WebSocketRuleList). Until then the proxy refuses them.
//
// Web features whose loads none of these would see are turned off in each view (see
// WebKitBrowserView).
//
// Made once per web context, before its first web process starts (WebKit takes the
// extension's settings and the sandbox's folders only then).
class WebRequestGuard {
public:
    WebRequestGuard(WebKitWebContext* context, WebKitNetworkSession* session, RequestGuardConfig config,
                    const std::filesystem::path& ruleListFolder, Log& log);
    ~WebRequestGuard();
    WebRequestGuard(const WebRequestGuard&) = delete;
    WebRequestGuard& operator=(const WebRequestGuard&) = delete;

    // Puts a new view under the guard: its refusals are logged and the rule list applies
    // to it once it is ready.
    void attach(const std::shared_ptr<WebKitBrowserView>& view);

    // Where the extension module is: $ZARVEL_WEBEXT_DIR, else its folder relative to the
    // installed executable or library this code runs from, else the build tree's folder,
    // else the configured installation's; none when none holds it.
    static std::optional<std::filesystem::path> extensionDirectory();

    // The folders (and linked files) as the extension compares them: each folder as given
    // and with every symlink resolved, existing ones only, and the real targets of the
    // symlinks inside the web folder.
    static std::vector<std::string> resolvedRoots(const RequestGuardConfig& config);

private:
    struct SchemeHandler;

    static std::vector<std::string> linkTargets(const std::filesystem::path& webFolder);

    static gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    void installExtension(const std::vector<std::string>& roots);
    void registerRefusedScheme();
    void compileRuleList(const std::string& json, const std::filesystem::path& folder);
    void ruleListReady(WebKitUserContentFilter* list, const std::string& error);
    void addRuleList(WebKitBrowserView& view);

    GRef<WebKitWebContext> context_;
    RequestGuardConfig config_;
    Log& log_;
    std::unique_ptr<LoopbackProxy> proxy_;
    std::unique_ptr<WebSocketRuleList> ruleListSource_;
    WebKitUserContentFilter* ruleList_ = nullptr;  // owned; null until ready
    std::vector<std::weak_ptr<WebKitBrowserView>> views_;
};

}  // namespace zarvel::platform::linux_backend
