#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/UrlLoading.h"

namespace zarvel::platform::sim {

// A network of in-memory servers: each fixture answers one URL. It runs the same request
// filters and follows redirects like the real loader, so the guard's verdicts can be
// tested without a socket. Requests that reach a "server" are recorded.
//
// Asynchronous requests are answered from the main loop (an idle callback) or, in tests
// that run no loop, by deliverPending(), whichever comes first.
class SimUrlLoader : public UrlLoader {
public:
    struct Fixture {
        int statusCode = 200;
        HeaderList headers{};
        Bytes body{};
        std::optional<UrlError> error{};  // set: the connection fails instead
    };

    explicit SimUrlLoader(RequestFilterList& filters = RequestFilterList::processWide());
    ~SimUrlLoader() override;

    // Serves the fixture for the URL (compared after parsing, as the loader writes it).
    void serve(const std::string& url, Fixture fixture);
    // Serves a redirect to another URL.
    void redirect(const std::string& url, int status, const std::string& location);

    std::shared_ptr<UrlConnection> start(UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate) override;
    FetchResult fetchInto(const UrlRequest& request, const BodySink& sink) override;

    // Answers every request started so far.
    void deliverPending();

    // What reached the servers, one entry per hop: the request with the hop's URL.
    std::vector<UrlRequest> receivedRequests() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace zarvel::platform::sim
