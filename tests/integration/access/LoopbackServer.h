#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarvel::test_support {

// An HTTP server on 127.0.0.1 and a port of its own, on the main context. It answers
// "/redirect?to=URL" with a 302 to URL, "/hang" never, and every other path with 200 and
// "hello from NAME"; it writes down every request that starts, before any handler runs.
class LoopbackServer {
public:
    struct Seen {
        std::string method;
        std::string path;
        std::string body;
    };

    explicit LoopbackServer(std::string name) : name_(std::move(name)), server_(soup_server_new(nullptr, nullptr))
    {
        g_signal_connect(server_, "request-started", G_CALLBACK(+[](SoupServer*, SoupServerMessage*, gpointer self) {
                             ++static_cast<LoopbackServer*>(self)->requestsStarted;
                         }),
                         this);
        soup_server_add_handler(server_, nullptr, &LoopbackServer::handle, this, nullptr);
        GError* error = nullptr;
        if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
            std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error("cannot listen on 127.0.0.1: " + message);
        }
        GSList* uris = soup_server_get_uris(server_);
        port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }

    ~LoopbackServer()
    {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // The server's base URL under the given host name ("127.0.0.1" or "localhost").
    std::string url(const std::string& host, const std::string& path = "/") const
    {
        return "http://" + host + ":" + std::to_string(port_) + path;
    }

    int requestsStarted = 0;
    std::vector<Seen> handled;

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query, gpointer data)
    {
        auto* self = static_cast<LoopbackServer*>(data);
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        self->handled.push_back({soup_server_message_get_method(message), path,
                                 body->data ? std::string(body->data, body->length) : std::string()});
        std::string route = path;
        if (route == "/hang") {
            soup_server_message_pause(message);
            return;
        }
        if (route == "/redirect" && query) {
            auto* target = static_cast<const char*>(g_hash_table_lookup(query, "to"));
            soup_server_message_set_redirect(message, 302, target);
            return;
        }
        std::string text = "hello from " + self->name_;
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, text.data(), text.size());
    }

    std::string name_;
    SoupServer* server_;
    int port_ = 0;
};

// Runs the main context until the condition holds or the time is up.
inline bool runMainLoopUntil(const std::function<bool()>& done,
                             std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    // A ticking source keeps a blocking iteration from sleeping past the deadline.
    guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return done();
}

}  // namespace zarvel::test_support
