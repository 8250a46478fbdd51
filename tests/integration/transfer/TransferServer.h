/*
 * Runs a libsoup server for tests and keeps a record of the traffic it receives. The constructor
 * registers one handler for every path and listens on the given address with port 0. It then reads
 * back the assigned port, which url() puts into request URLs. Every request is stored in seen
 * before it is routed, and every answer closes its connection. Tests read seen and requestsStarted
 * and fill files through the public fields, and they must iterate the main context for any request
 * to be served.
 */
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarvel::test_support {

// An HTTP server on one loopback address and a port of its own, on the main context, that
// writes down what each request brought. Routes: "/missing" answers 404 with a body,
// "/files/NAME" the content stored under NAME, "/redirect?to=URL&status=N" a redirect (302
// unless N says otherwise); everything else 200 "received".
class TransferServer {
public:
    // One entry for each request that reaches handle, in arrival order.
    struct Seen {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };

    // Port 0 lets the system choose a free port. On failure the constructor throws runtime_error
    // carrying the GError message.
    explicit TransferServer(const char* address = "127.0.0.1") : server_(soup_server_new(nullptr, nullptr))
    {
        // Counts every request-started emission; seen grows only when handle runs, so the two
        // counts are kept apart.
        g_signal_connect(server_, "request-started", G_CALLBACK(+[](SoupServer*, SoupServerMessage*, gpointer self) {
                             ++static_cast<TransferServer*>(self)->requestsStarted;
                         }),
                         this);
        // A null path registers the handler for every path.
        soup_server_add_handler(server_, nullptr, &TransferServer::handle, this, nullptr);
        GInetAddress* inet = g_inet_address_new_from_string(address);
        GSocketAddress* socket = g_inet_socket_address_new(inet, 0);
        GError* error = nullptr;
        bool listening = soup_server_listen(server_, socket, SoupServerListenOptions(0), &error);
        g_object_unref(socket);
        g_object_unref(inet);
        if (!listening) {
            std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error(std::string("cannot listen on ") + address + ": " + message);
        }
        // Takes the port from the first URI the server reports; the list and its URIs are freed
        // after use.
        GSList* uris = soup_server_get_uris(server_);
        port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
        host_ = address;
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }

    ~TransferServer()
    {
        // Closes the listening socket and its connections before the last reference goes.
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }

    // Copying is deleted because the signal handler and the request handler hold this pointer.
    TransferServer(const TransferServer&) = delete;
    TransferServer& operator=(const TransferServer&) = delete;

    std::string url(const std::string& path) const { return "http://" + host_ + ":" + std::to_string(port_) + path; }

    std::map<std::string, std::string> files;
    std::vector<Seen> seen;
    int requestsStarted = 0;

private:
    // Records the method, path, lower-cased headers and body before choosing a route. When a
    // header name repeats, the later value overwrites the earlier one. A "/redirect" request
    // without a query falls through to 200 "received".
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query, gpointer data)
    {
        auto* self = static_cast<TransferServer*>(data);
        Seen request{soup_server_message_get_method(message), path, {}, {}};
        soup_message_headers_foreach(
            soup_server_message_get_request_headers(message),
            [](const char* name, const char* value, gpointer headers) {
                // Lower-casing lets tests look headers up without depending on the case the client
                // sent.
                char* lower = g_ascii_strdown(name, -1);
                (*static_cast<std::map<std::string, std::string>*>(headers))[lower] = value;
                g_free(lower);
            },
            &request.headers);
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        // A request without body data leaves body empty.
        if (body->data)
            request.body.assign(body->data, body->length);
        self->seen.push_back(std::move(request));

        std::string route = path;
        if (route == "/redirect" && query) {
            auto* target = static_cast<const char*>(g_hash_table_lookup(query, "to"));
            auto* status = static_cast<const char*>(g_hash_table_lookup(query, "status"));
            // With no status parameter the code is 302; a non-numeric status makes std::stoi
            // throw.
            soup_server_message_set_redirect(message, status ? std::stoi(status) : 302, target);
            return;
        }
        if (route == "/missing")
            return answer(message, 404, "no such page: caf\xc3\xa9 & 100%");
        if (route.starts_with("/files/")) {
            // substr(7) removes the 7 characters of "/files/", so "/files/a.txt" looks up "a.txt".
            auto found = self->files.find(route.substr(7));
            if (found != self->files.end())
                return answer(message, 200, found->second);
            return answer(message, 404, "");
        }
        answer(message, 200, "received");
    }

    static void answer(SoupServerMessage* message, int status, const std::string& body)
    {
        // Each connection ends with its answer: a server that kept them would hold a socket
        // per request its clients have long closed, which the tests of bounded work count.
        soup_message_headers_replace(soup_server_message_get_response_headers(message), "Connection", "close");
        // A null reason phrase lets libsoup use the standard one for the code.
        soup_server_message_set_status(message, status, nullptr);
        // The body is copied because the caller may pass a temporary string.
        soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY, body.data(),
                                         body.size());
    }

    SoupServer* server_;
    std::string host_;
    int port_ = 0;
};

}  // namespace zarvel::test_support
