/*
 * Runs a SOCKS proxy on a loopback port the kernel picks, guarded by a fixed user name and a
 * random password. The constructor binds, records the port and builds the proxy URL, and serve
 * points a web view session at that URL. Each accepted connection goes to ProxyConnection together
 * with the shared rules, which hold the judge and the credentials. If binding fails, the URL keeps
 * a port-0 address and nothing is served.
 */
#include "platform/linux/LoopbackProxy.h"

#include <sys/random.h>

#include <cstdio>

#include "platform/linux/ProxyConnection.h"

namespace zarvel::platform::linux_backend {

namespace {

constexpr const char* kUser = "zarvel";
// Connecting to port 0 fails at once: with no proxy running, nothing is reached.
constexpr const char* kNowhere = "socks5://127.0.0.1:0";

// A secret no other program can guess: 128 bits from the kernel's random source.
std::string freshSecret()
{
    unsigned char bytes[16] = {};
    size_t filled = 0;
    // Short reads and failed calls add nothing, so it keeps asking until all 16 bytes are filled.
    while (filled < sizeof bytes) {
        ssize_t count = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (count > 0)
            filled += static_cast<size_t>(count);
    }
    std::string hex;
    // Each byte gives two lowercase hex digits, 32 characters in all; for example, byte 10 becomes
    // "0a". digits holds the two digits and the terminator.
    for (unsigned char byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

}  // namespace

LoopbackProxy::LoopbackProxy(std::shared_ptr<RequestFilter> judge, Log& log)
    : rules_(std::make_shared<ProxyRules>()),
      service_(GRef<GSocketService>::adopt(g_socket_service_new())),
      uri_(kNowhere)
{
    credentials_.user = kUser;
    credentials_.secret = freshSecret();
    rules_->judge = std::move(judge);
    rules_->user = credentials_.user;
    rules_->password = credentials_.secret;

    auto loopback = GRef<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    // Port 0 lets the kernel choose a free port; bound returns the address actually taken.
    auto address = GRef<GSocketAddress>::adopt(g_inet_socket_address_new(loopback.get(), 0));
    GSocketAddress* bound = nullptr;
    GError* rawError = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), address.get(), G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &rawError)) {
        GErrorPtr error(rawError);
        log.write(std::string("ERROR: the web view's network guard could not listen on 127.0.0.1 (") +
                  error->message + "); the page cannot reach any host.");
        return;
    }
    // A non-zero port is what listening reports. On the failure path above it stays 0 and the
    // service never starts.
    credentials_.port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    uri_ = "socks5://" + credentials_.user + ":" + credentials_.secret + "@127.0.0.1:" +
           std::to_string(credentials_.port);
    g_signal_connect(service_.get(), "incoming", G_CALLBACK(onIncoming), this);
    g_socket_service_start(service_.get());
}

LoopbackProxy::~LoopbackProxy()
{
    // Disconnected before stopping, so no incoming connection reaches a destroyed object.
    g_signal_handlers_disconnect_by_data(service_.get(), this);
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
}

void LoopbackProxy::serve(WebKitNetworkSession* session) const
{
    const char* noExceptions[] = {nullptr};
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(uri_.c_str(), noExceptions);
    webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

gboolean LoopbackProxy::onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data)
{
    ProxyConnection::start(static_cast<LoopbackProxy*>(data)->rules_, connection);
    return TRUE;
}

}  // namespace zarvel::platform::linux_backend
