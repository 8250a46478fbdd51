#pragma once

#include <webkit/webkit.h>

#include "platform/PagePosts.h"

namespace zarvel::platform::linux_backend {

// The bridge's post path on WebKitGTK: a script message handler with reply,
// `window.webkit.messageHandlers.zarvelBridge`, whose messages (one text: the page's token
// on the first line, a command on each line after it) go to the receiver; each message's
// reply settles the page's promise.
class WebKitBridgePosts {
public:
    static constexpr const char* kHandlerName = "zarvelBridge";

    explicit WebKitBridgePosts(WebKitUserContentManager* content) : content_(content) {}
    ~WebKitBridgePosts();
    WebKitBridgePosts(const WebKitBridgePosts&) = delete;
    WebKitBridgePosts& operator=(const WebKitBridgePosts&) = delete;

    // Registers the handler on the first receiver; with none, the handler is taken away and
    // the pages loaded from then on signal instead.
    void setReceiver(PagePostReceiver* receiver);
    // A new document has replaced the page.
    void didCommit();

private:
    static gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer data);
    void unregister();

    WebKitUserContentManager* content_;
    PagePostReceiver* receiver_ = nullptr;
    gulong handler_ = 0;
};

}  // namespace zarvel::platform::linux_backend
