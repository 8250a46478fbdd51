#pragma once

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "platform/Log.h"
#include "platform/UrlLoading.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

struct ProxyRules;

// What a client needs to use the proxy: its port on 127.0.0.1 and this run's credentials.
struct ProxyCredentials {
    guint16 port = 0;
    std::string user;
    std::string secret;
};

// The backstop of the web views' request guard: a SOCKS 5 proxy in the UI process that every
// connection of the web views' network process goes through, whatever context of the page
// made it (page, frame, worker; fetch, WebSocket, speculative connections, downloads), and
// again for every new host of a redirect. Each connection's host is judged before anything
// leaves; a refused one is never connected, and the requester sees a network error (the
// page's own requests get the request filter's 401 from the web process before they reach
// the network).
//
// Why SOCKS and not an HTTP proxy: the network process takes a SOCKS proxy's credentials
// from its URL and gives them on every connection (RFC 1929), WebSockets included, and
// names the host to reach without resolving it first; an HTTP proxy's credentials are
// asked for with 407 challenges, which a WebSocket handshake cannot answer.
//
// It listens on 127.0.0.1 only, and serves this run's web views alone: a connection must
// give user and password made afresh for each run (128 random bits), which only the network
// session learns, so other programs of the user cannot use it as an open proxy. It fails
// closed: the web views reach nothing without it, so a proxy that could not start, or is
// gone, leaves the page with network errors, never with direct connections.
//
// Runs on the main loop of the thread that makes it.
class LoopbackProxy {
public:
    LoopbackProxy(std::shared_ptr<RequestFilter> judge, Log& log);
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    // Sends every request of the session through the proxy, with no exceptions (not even
    // loopback hosts).
    void serve(WebKitNetworkSession* session) const;

    // The proxy's URL with this run's credentials; an address nothing listens on when the
    // proxy could not start.
    const std::string& proxyURI() const { return uri_; }
    bool listening() const { return credentials_.port != 0; }
    const ProxyCredentials& credentials() const { return credentials_; }

private:
    static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data);

    std::shared_ptr<ProxyRules> rules_;
    GRef<GSocketService> service_;
    ProxyCredentials credentials_;
    std::string uri_;
};

}  // namespace zarvel::platform::linux_backend
