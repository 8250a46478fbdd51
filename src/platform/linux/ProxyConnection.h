#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/UrlLoading.h"
#include "platform/linux/GRef.h"
#include "platform/linux/SocksRequest.h"

namespace zarvel::platform::linux_backend {

// What every connection of the loopback proxy shares.
struct ProxyRules {
    // Judges the host of each connection; without one every connection is refused.
    std::shared_ptr<RequestFilter> judge;
    // This run's credentials.
    std::string user;
    std::string password;
};

// One client connection of the loopback proxy (SOCKS 5), from the greeting to the end of the
// relay. It keeps itself alive through its pending operations and ends when either side
// closes. Runs on the thread whose main context accepted it.
//
// 1. The client must authenticate with user and password (no other method is offered) and
//    give this run's credentials, or the connection ends: other programs of the user
//    cannot use the proxy.
// 2. A CONNECT request names a host and port; its URL is judged. A refused host is answered
//    "not allowed by ruleset" and nothing leaves the process.
// 3. An allowed host is connected to (never through another proxy), and from then on the
//    bytes of both sides are relayed as they are: everything on that connection goes to the
//    judged host.
class ProxyConnection : public std::enable_shared_from_this<ProxyConnection> {
public:
    static void start(std::shared_ptr<const ProxyRules> rules, GSocketConnection* client);

    ProxyConnection(std::shared_ptr<const ProxyRules> rules, GSocketConnection* client);
    ~ProxyConnection();

private:
    using Step = void (ProxyConnection::*)();
    struct Pending;

    void read(std::size_t count, Step next);
    void write(std::string bytes, Step next);
    static void onRead(GObject* stream, GAsyncResult* result, gpointer data);
    static void onWritten(GObject* stream, GAsyncResult* result, gpointer data);

    void greeted();
    void methodsRead();
    void credentialsHeadRead();
    void userLengthRead();
    void userRead();
    void passwordRead();
    void requestHeadRead();
    void requestRead();
    void domainLengthRead();
    void addressRead();
    void judge(const socks::Target& target);
    static void connected(GObject* client, GAsyncResult* result, gpointer data);
    void relay();
    static void relayed(GObject* stream, GAsyncResult* result, gpointer data);
    void refuse(socks::Reply code);
    void close();

    std::shared_ptr<const ProxyRules> rules_;
    GRef<GSocketConnection> client_;
    GRef<GSocketConnection> upstream_;
    GRef<GCancellable> cancellable_;
    std::vector<std::uint8_t> chunk_;  // what the last read brought
    std::string writing_;
    std::string user_;
    std::uint8_t addressType_ = 0;
    int relaysRunning_ = 0;
};

}  // namespace zarvel::platform::linux_backend
