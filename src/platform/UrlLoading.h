#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <unistd.h>

namespace zarvel::platform {

using Bytes = std::vector<std::uint8_t>;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Header names compare without regard to ASCII case, as HTTP says.
inline bool headerNameEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

inline std::optional<std::string> headerValue(const HeaderList& headers, std::string_view name)
{
    for (const auto& [key, value] : headers) {
        if (headerNameEquals(key, name))
            return value;
    }
    return std::nullopt;
}

// A request body streamed from a file rather than held in memory.
struct BodyFile {
    std::filesystem::path path;
};

// A file that is already open, with the length it had when it was opened. The opener
// decides which file it is (and may refuse links and places outside a root); the loader
// only reads it, by offset, so each send of the body reads it from its start.
class OpenFile {
public:
    OpenFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~OpenFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }

private:
    int fd_;
    std::uint64_t size_;
};

// A body read while it is sent, so a large file never has to be held in memory: the head
// bytes, then the file's bytes from its start, then the tail bytes. If the file is shorter
// than it was when opened, the request fails rather than send a body of the wrong length.
struct StreamedBody {
    Bytes head{};
    std::shared_ptr<const OpenFile> file{};
    Bytes tail{};

    std::uint64_t length() const { return head.size() + (file ? file->size() : 0) + tail.size(); }
};

// Stops the fetches that carry it, from any thread: a fetch under way ends as failed, one
// not begun yet fails at once. Once cancelled it stays cancelled.
class FetchCancellation {
public:
    void cancel()
    {
        std::vector<std::function<void()>> hooks;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_)
                return;
            cancelled_ = true;
            for (auto& [id, hook] : hooks_)
                hooks.push_back(std::move(hook));
            hooks_.clear();
        }
        for (auto& hook : hooks)
            hook();
    }
    bool isCancelled() const
    {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    // Runs the hook when cancel() comes (at once when it came already); forget() with the
    // id it gives takes the hook back. The hook must be safe to call from any thread.
    std::uint64_t whenCancelled(std::function<void()> hook)
    {
        {
            std::lock_guard lock(mutex_);
            if (!cancelled_) {
                hooks_.emplace_back(++lastId_, std::move(hook));
                return lastId_;
            }
        }
        hook();
        return 0;
    }
    void forget(std::uint64_t id)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(hooks_, [id](const auto& entry) { return entry.first == id; });
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::uint64_t lastId_ = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> hooks_;
};

struct UrlRequest {
    std::string url{};
    std::string method = "GET";
    HeaderList headers{};
    std::variant<std::monostate, Bytes, BodyFile, StreamedBody> body{};
    // Off: the platform's cookie store is neither consulted nor updated for this request,
    // so a "Cookie" header the caller sets goes out alone.
    bool shouldHandleCookies = true;
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // Lets a synchronous fetch be stopped from another thread; none: it runs to its end.
    std::shared_ptr<FetchCancellation> cancellation{};
};

inline constexpr int kMaxRedirects = 20;

inline bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// How a request changes to follow a redirect, the way browsers and libsoup do it: a 303
// (and a 301 or 302 after a POST) turns into a GET without body; 307 and 308 repeat the
// request as it was.
inline void rewriteForRedirect(UrlRequest& request, int status)
{
    bool toGet = (status == 303 && request.method != "HEAD") ||
                 ((status == 301 || status == 302) && request.method == "POST");
    if (!toGet)
        return;
    request.method = "GET";
    request.body = std::monostate{};
    std::erase_if(request.headers, [](const auto& header) {
        return headerNameEquals(header.first, "Content-Type") || headerNameEquals(header.first, "Content-Length");
    });
}

struct UrlResponse {
    std::string url{};  // the URL that answered: the last hop of a redirect chain
    int statusCode = 0;
    HeaderList headers{};
};

struct UrlError {
    std::string description;
    bool timedOut = false;
};

// A URL as the loader that is about to connect has parsed it. Request filters judge this,
// never a fresh parse of the text, so that their verdict is about the host the loader
// actually connects to.
struct ParsedUrl {
    std::string text;                 // the absolute URL, as the loader writes it back
    std::string scheme;               // lower case
    std::optional<std::string> host;  // decoded; an IPv6 literal without brackets
};

// An answer that stands in for the server's: the requester receives it exactly as if the
// server had sent it, and the server sees nothing.
struct CannedResponse {
    UrlResponse response;
    Bytes body;
};

// Consulted before every request and before every redirect hop, on the thread that runs
// the request (the main thread, or a worker running a synchronous fetch).
class RequestFilter {
public:
    virtual ~RequestFilter() = default;
    virtual bool shouldRefuse(const ParsedUrl& url, const UrlRequest& request) = 0;
    virtual CannedResponse responseForRefusedRequest(const ParsedUrl& url) = 0;
};

// An ordered list of filters; the first that refuses a request answers it. Filters are only
// ever added, so a guard once installed stays for the life of the list.
class RequestFilterList {
public:
    // The list every loader of the process consults unless it is given another.
    static RequestFilterList& processWide()
    {
        static RequestFilterList list;
        return list;
    }

    void add(std::shared_ptr<RequestFilter> filter)
    {
        std::lock_guard lock(mutex_);
        filters_.push_back(std::move(filter));
    }

    std::optional<CannedResponse> judge(const ParsedUrl& url, const UrlRequest& request) const
    {
        // Filters run outside the lock: they may log, and may be slow.
        std::vector<std::shared_ptr<RequestFilter>> filters;
        {
            std::lock_guard lock(mutex_);
            filters = filters_;
        }
        for (const auto& filter : filters) {
            if (filter->shouldRefuse(url, request))
                return filter->responseForRefusedRequest(url);
        }
        return std::nullopt;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<RequestFilter>> filters_;
};

// Follows one asynchronous request. Every call comes on the main loop's thread. A request
// ends with exactly one of didFinishLoading or didFailWithError, unless it is cancelled,
// after which nothing more is called.
class UrlConnectionDelegate {
public:
    virtual ~UrlConnectionDelegate() = default;
    virtual void didReceiveResponse(const UrlResponse& response) {}
    virtual void didReceiveData(std::span<const std::uint8_t> data) {}
    virtual void didSendBodyData(std::uint64_t bytesWritten, std::uint64_t totalBytesWritten,
                                 std::uint64_t totalBytesExpectedToWrite) {}
    virtual void didFinishLoading() {}
    virtual void didFailWithError(const UrlError& error) {}
};

class UrlConnection {
public:
    virtual ~UrlConnection() = default;
    // Stops the request; the delegate hears nothing more. Harmless after the end.
    virtual void cancel() = 0;
};

struct FetchResult {
    // False when no response arrived at all (no such host, refused connection, time-out,
    // a URL that cannot be parsed, a sink that stopped taking the body); the error then
    // says why.
    bool ok = false;
    // A request filter answered in the server's stead (the request or one of its redirect
    // hops was refused): the response and body are the filter's, no server sent them.
    bool refused = false;
    UrlResponse response;
    Bytes body;  // empty when the body went to a sink
    UrlError error;
    // Request body bytes sent, as the last hop that sent any reported them (what an
    // asynchronous request's delegate last heard through didSendBodyData).
    std::uint64_t bodyBytesSent = 0;
};

// Takes a fetched body piece by piece, in order; no stops the fetch, which then fails.
using BodySink = std::function<bool(std::span<const std::uint8_t>)>;

// The process's URL loading. Redirects are followed by the loader (at most 20 hops), and
// every hop passes the request filters first. Nothing is cached.
class UrlLoader {
public:
    virtual ~UrlLoader() = default;

    // Starts the request at once; the delegate hears from the main loop later, never from
    // inside this call. The connection keeps the delegate alive until the request ends.
    virtual std::shared_ptr<UrlConnection> start(UrlRequest request,
                                                 std::shared_ptr<UrlConnectionDelegate> delegate) = 0;

    // Fetches the whole content, blocking. Meant for a worker thread: it uses a session of
    // its own and never touches the main loop. Safe to call from several threads at once.
    FetchResult fetchContents(const UrlRequest& request)
    {
        Bytes body;
        auto result = fetchInto(request, [&body](std::span<const std::uint8_t> piece) {
            body.insert(body.end(), piece.begin(), piece.end());
            return true;
        });
        if (result.ok)
            result.body = std::move(body);
        return result;
    }

    // The same fetch, with the body handed to the sink as it arrives instead of kept, so
    // that a large download needs no more memory than a small one.
    virtual FetchResult fetchInto(const UrlRequest& request, const BodySink& sink) = 0;
};

}  // namespace zarvel::platform
