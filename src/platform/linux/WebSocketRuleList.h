#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

// The WebSocket rules of the whitelist (see WebSocketRules.h) in the compiled form WebKit's
// content blocker applies, kept in a filter store in the app's data folder under a name
// made from the rules' text. Compiling takes WebKit some 150-900 ms here, loading a list
// compiled before a few milliseconds: a later start with the same whitelist loads it.
// Lists of earlier whitelists are removed once the current one is ready.
class WebSocketRuleList {
public:
    // Called once, on the main thread: the list, or null and the reason it failed.
    using Ready = std::function<void(WebKitUserContentFilter* list, const std::string& error)>;

    WebSocketRuleList(const std::filesystem::path& storeFolder, std::string json);
    // Cancels what is in flight; Ready is then never called.
    ~WebSocketRuleList();
    WebSocketRuleList(const WebSocketRuleList&) = delete;
    WebSocketRuleList& operator=(const WebSocketRuleList&) = delete;

    void prepare(Ready ready);

    // "zarvel-websocket-guard-" and a digest of the rules.
    static std::string identifierFor(const std::string& json);

private:
    struct Pending;
    static void loaded(GObject* store, GAsyncResult* result, gpointer data);
    static void compiled(GObject* store, GAsyncResult* result, gpointer data);
    static void listed(GObject* store, GAsyncResult* result, gpointer data);
    static void removed(GObject* store, GAsyncResult* result, gpointer data);
    void compile();
    void finish(WebKitUserContentFilter* list, const std::string& error);
    void removeOtherLists();

    GRef<WebKitUserContentFilterStore> store_;
    GRef<GCancellable> cancellable_;
    std::string json_;
    std::string identifier_;
    Ready ready_;
};

}  // namespace zarvel::platform::linux_backend
