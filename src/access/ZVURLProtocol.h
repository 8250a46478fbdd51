#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "access/ZVWhitelist.h"
#include "platform/UrlLoading.h"

namespace zarvel::access {

// The guard on every request the process loads natively (file transfer, downloads, any
// plugin): a request to a governed scheme whose host the whitelist refuses never leaves
// the process and is answered with a synthetic 401 instead.
//
// Governed are the whitelist's four schemes and, because a WebSocket connection reaches a
// host just as well, "ws" and "wss". Every other scheme passes untouched.
//
// The filter judges by the whitelist it is given. The process's own filter is registered
// before any host has a whitelist: until one is offered it lets everything through, and the
// first whitelist offered is kept for the rest of the process, as a host makes its whitelist
// once and never changes it.
class ZVURLProtocol : public platform::RequestFilter {
public:
    // Answers the whitelist to judge by, or null while there is none. Asked on each request
    // until it answers one, from whichever thread loads.
    using WhitelistProvider = std::function<std::shared_ptr<const ZVWhitelist>()>;

    // Adds the process's filter to the process-wide list of request filters; only the
    // first call does anything.
    static void registerZVHttpURLProtocol();
    static bool isRegistered();

    // Gives the process's filter the whitelist to judge by. Only the first whitelist
    // offered counts; later ones (another host's) change nothing.
    static void offerWhitelist(std::shared_ptr<const ZVWhitelist> whitelist);

    // A filter that judges by this whitelist (none refuses nothing).
    explicit ZVURLProtocol(std::shared_ptr<const ZVWhitelist> whitelist);
    explicit ZVURLProtocol(WhitelistProvider provider);

    // Whether the filter takes the request over, that is refuses it. Without a whitelist
    // yet, everything passes.
    bool canInitWithRequest(const platform::ParsedUrl& url);

    // The refusal for a request taken over: never cached, made afresh for each request.
    platform::CannedResponse startLoading(const platform::ParsedUrl& url) const;

    // The whitelist found so far, or null.
    std::shared_ptr<const ZVWhitelist> whitelist() const;

    bool shouldRefuse(const platform::ParsedUrl& url, const platform::UrlRequest&) override
    {
        return canInitWithRequest(url);
    }
    platform::CannedResponse responseForRefusedRequest(const platform::ParsedUrl& url) override
    {
        return startLoading(url);
    }

    static bool schemeIsGoverned(std::string_view scheme);

private:
    std::shared_ptr<const ZVWhitelist> findWhitelist();

    WhitelistProvider provider_;
    mutable std::mutex mutex_;
    std::shared_ptr<const ZVWhitelist> whitelist_;
};

}  // namespace zarvel::access
