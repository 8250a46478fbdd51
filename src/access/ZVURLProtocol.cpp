#include "access/ZVURLProtocol.h"

#include <cstdio>

#include "access/ZVHTTPURLResponse.h"

namespace zarvel::access {

namespace {

// The one piece of process-wide state besides the filter list: whether the process's filter
// is registered, and the first whitelist offered to it. Written on the main thread, read by
// loading threads.
struct ProcessFilter {
    std::mutex mutex;
    std::shared_ptr<const ZVWhitelist> offered;
    bool registered = false;
};

ProcessFilter& processFilter()
{
    static ProcessFilter instance;
    return instance;
}

std::shared_ptr<const ZVWhitelist> offeredWhitelist()
{
    std::lock_guard lock(processFilter().mutex);
    return processFilter().offered;
}

// The body goes out as ASCII. A URL may still hold other bytes in its path or query;
// those are written percent-escaped, so the text stays whole and readable.
platform::Bytes asciiBytes(const std::string& text)
{
    platform::Bytes bytes;
    bytes.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80) {
            bytes.push_back(c);
            continue;
        }
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", c);
        bytes.insert(bytes.end(), escape, escape + 3);
    }
    return bytes;
}

}  // namespace

void ZVURLProtocol::offerWhitelist(std::shared_ptr<const ZVWhitelist> whitelist)
{
    std::lock_guard lock(processFilter().mutex);
    if (!processFilter().offered)
        processFilter().offered = std::move(whitelist);
}

void ZVURLProtocol::registerZVHttpURLProtocol()
{
    {
        std::lock_guard lock(processFilter().mutex);
        if (processFilter().registered)
            return;
        processFilter().registered = true;
    }
    platform::RequestFilterList::processWide().add(std::make_shared<ZVURLProtocol>(offeredWhitelist));
}

bool ZVURLProtocol::isRegistered()
{
    std::lock_guard lock(processFilter().mutex);
    return processFilter().registered;
}

ZVURLProtocol::ZVURLProtocol(std::shared_ptr<const ZVWhitelist> whitelist) : whitelist_(std::move(whitelist)) {}

ZVURLProtocol::ZVURLProtocol(WhitelistProvider provider) : provider_(std::move(provider)) {}

std::shared_ptr<const ZVWhitelist> ZVURLProtocol::whitelist() const
{
    std::lock_guard lock(mutex_);
    return whitelist_;
}

std::shared_ptr<const ZVWhitelist> ZVURLProtocol::findWhitelist()
{
    if (auto found = whitelist())
        return found;
    // The provider runs outside the lock: it belongs to the host and may take its own.
    auto offered = provider_ ? provider_() : nullptr;
    if (!offered)
        return nullptr;
    std::lock_guard lock(mutex_);
    if (!whitelist_)
        whitelist_ = std::move(offered);
    return whitelist_;
}

bool ZVURLProtocol::schemeIsGoverned(std::string_view scheme)
{
    return ZVWhitelist::schemeIsAllowed(scheme) || scheme == "ws" || scheme == "wss";
}

bool ZVURLProtocol::canInitWithRequest(const platform::ParsedUrl& url)
{
    auto list = findWhitelist();
    if (!list)
        return false;
    return schemeIsGoverned(url.scheme) && !list->URLIsAllowed(url);
}

platform::CannedResponse ZVURLProtocol::startLoading(const platform::ParsedUrl& url) const
{
    platform::CannedResponse refusal;
    refusal.response = ZVHTTPURLResponse::initWithUnauthorizedURL(url.text);
    refusal.body = asciiBytes(ZVWhitelist::errorStringForURL(url.text));
    return refusal;
}

}  // namespace zarvel::access
