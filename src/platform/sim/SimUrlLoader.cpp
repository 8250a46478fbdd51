/*
 * Serves URL requests from in-memory fixtures. State::run walks one request through parsing, the
 * request filters, the fixture map and any redirects, recording in received each hop that reaches
 * the fixture lookup. fetchInto runs it at once on the caller's thread; start queues the request
 * and schedules one idle callback on the thread-default main context, and deliverPending answers
 * the queued batch through each delegate unless its connection was cancelled. The State is shared,
 * so the idle callback holds only a weak pointer and does nothing once the loader is gone.
 */
#include "platform/sim/SimUrlLoader.h"

#include <glib.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "platform/LoaderUri.h"

namespace zarvel::platform::sim {

namespace {

// Gives nothing when GLib rejects the text; otherwise the text parsedUrlOf writes, which is also
// the key serve stores fixtures under.
std::optional<ParsedUrl> parse(const std::string& text)
{
    UriPtr uri(g_uri_parse(text.c_str(), kLoaderUriFlags, nullptr));
    if (!uri)
        return std::nullopt;
    return parsedUrlOf(uri.get());
}

// Resolves a Location value against the hop's URL, so a relative location stays on the same host;
// a failure here makes run return the redirect response itself.
std::optional<std::string> resolve(const std::string& base, const std::string& location)
{
    UriPtr baseUri(g_uri_parse(base.c_str(), kLoaderUriFlags, nullptr));
    if (!baseUri)
        return std::nullopt;
    UriPtr target(g_uri_parse_relative(baseUri.get(), location.c_str(), kLoaderUriFlags, nullptr));
    if (!target)
        return std::nullopt;
    return parsedUrlOf(target.get()).text;
}

// Counts the bytes a body sends: an unreadable or missing file counts as zero, as does a request
// with none of these body kinds.
std::uint64_t bodySize(const UrlRequest& request)
{
    if (auto* bytes = std::get_if<Bytes>(&request.body))
        return bytes->size();
    if (auto* file = std::get_if<BodyFile>(&request.body)) {
        std::error_code error;
        auto size = std::filesystem::file_size(file->path, error);
        return error ? 0 : size;
    }
    if (auto* streamed = std::get_if<StreamedBody>(&request.body))
        return streamed->length();
    return 0;
}

// The bytes a streamed body sends, read the way the real loader reads them: the file by
// offset, from its start, up to the length it had when opened.
std::optional<Bytes> bytesOf(const StreamedBody& body)
{
    // The recorded bytes are the head, then the file's contents, then the tail.
    Bytes bytes = body.head;
    if (body.file) {
        size_t start = bytes.size();
        // The buffer is sized once from file->size(); a read that returns zero before that size is
        // reached fails the whole body rather than sending fewer bytes.
        bytes.resize(start + body.file->size());
        std::uint64_t done = 0;
        while (done < body.file->size()) {
            ssize_t n = pread(body.file->fd(), bytes.data() + start + done, body.file->size() - done,
                              static_cast<off_t>(done));
            // An interrupted read is retried at the same offset.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            done += static_cast<std::uint64_t>(n);
        }
    }
    bytes.insert(bytes.end(), body.tail.begin(), body.tail.end());
    return bytes;
}

// Cancelling only sets the flag; deliver checks it between callbacks, so a delegate that cancels
// stops the later callbacks.
class SimConnection : public UrlConnection {
public:
    void cancel() override { cancelled = true; }
    std::atomic<bool> cancelled{false};
};

// How one request ended, after every hop.
struct Outcome {
    std::optional<UrlError> error;
    UrlResponse response;
    Bytes body;
    std::uint64_t bodyBytesSent = 0;
    // Set when a request filter answered with its own response instead of a fixture.
    bool refused = false;
};

Outcome failure(std::string description)
{
    Outcome outcome;
    outcome.error = UrlError{std::move(description)};
    return outcome;
}

}  // namespace

struct SimUrlLoader::State {
    struct Pending {
        UrlRequest request;
        std::shared_ptr<UrlConnectionDelegate> delegate;
        std::shared_ptr<SimConnection> connection;
    };

    explicit State(RequestFilterList& list) : filters(list) {}

    Outcome run(UrlRequest request);
    void deliver(Pending& pending);
    void deliverPending();
    void scheduleDelivery(const std::shared_ptr<State>& self);

    RequestFilterList& filters;
    mutable std::mutex mutex;  // fixtures and received: fetches run on worker threads
    std::map<std::string, Fixture> fixtures;
    std::vector<UrlRequest> received;
    std::vector<Pending> pending;  // main thread only
    bool deliveryScheduled = false;
};

Outcome SimUrlLoader::State::run(UrlRequest request)
{
    std::uint64_t sent = 0;
    // Hop 0 is the original request; a redirect found on hop kMaxRedirects fails, so at most
    // kMaxRedirects redirects are followed.
    for (int hop = 0;; ++hop) {
        auto parsed = parse(request.url);
        if (!parsed)
            return failure("unsupported URL");
        // Filters are judged on every hop, so a redirect to a filtered URL is refused too, and
        // bytes sent on earlier hops are still reported.
        if (auto canned = filters.judge(*parsed, request)) {
            Outcome outcome;
            outcome.refused = true;
            outcome.response = std::move(canned->response);
            outcome.body = std::move(canned->body);
            outcome.bodyBytesSent = sent;
            return outcome;
        }

        std::optional<Fixture> fixture;
        {
            std::lock_guard lock(mutex);
            // The recorded copy carries the hop's parsed URL; the request itself is only rewritten
            // when a redirect is followed.
            UrlRequest seen = request;
            seen.url = parsed->text;
            // A server receives bytes: what a streamed body sent is recorded as bytes.
            if (auto* streamed = std::get_if<StreamedBody>(&request.body)) {
                // A body that cannot be read fails the request before the hop is recorded.
                auto bytes = bytesOf(*streamed);
                if (!bytes)
                    return failure("Could not read the request body");
                seen.body = std::move(*bytes);
            }
            received.push_back(std::move(seen));
            if (auto found = fixtures.find(parsed->text); found != fixtures.end())
                fixture = found->second;
        }
        // A URL without a fixture fails like a refused connection, yet it has already been
        // recorded in received.
        if (!fixture)
            return failure("Could not connect: Connection refused");
        if (fixture->error)
            return failure(fixture->error->description);
        // Added per hop: if rewriteForRedirect leaves the body in place, a 100-byte body followed
        // through one redirect reports 200 bytes sent.
        sent += bodySize(request);

        auto location = headerValue(fixture->headers, "Location");
        // A redirect status without a Location header is returned as the final response.
        if (isRedirectStatus(fixture->statusCode) && location) {
            if (hop == kMaxRedirects)
                return failure("Too many redirects");
            if (auto next = resolve(parsed->text, *location)) {
                rewriteForRedirect(request, fixture->statusCode);
                request.url = *next;
                continue;
            }
        }
        Outcome outcome;
        outcome.response = UrlResponse{parsed->text, fixture->statusCode, fixture->headers};
        outcome.body = fixture->body;
        outcome.bodyBytesSent = sent;
        return outcome;
    }
}

// Callbacks go in this order: one didSendBodyData with the total as bytes sent, total and
// expected, then either didFailWithError or response, data when the body is not empty, and finish;
// the cancel checks stop anything after a cancel.
void SimUrlLoader::State::deliver(Pending& pending)
{
    auto& connection = *pending.connection;
    auto& delegate = *pending.delegate;
    if (connection.cancelled)
        return;
    // Passed by value, because run rewrites the URL while following redirects.
    auto outcome = run(pending.request);
    if (outcome.bodyBytesSent > 0 && !connection.cancelled)
        delegate.didSendBodyData(outcome.bodyBytesSent, outcome.bodyBytesSent, outcome.bodyBytesSent);
    if (connection.cancelled)
        return;
    if (outcome.error) {
        delegate.didFailWithError(*outcome.error);
        return;
    }
    delegate.didReceiveResponse(outcome.response);
    if (!outcome.body.empty() && !connection.cancelled)
        delegate.didReceiveData(outcome.body);
    if (!connection.cancelled)
        delegate.didFinishLoading();
}

void SimUrlLoader::State::deliverPending()
{
    // Cleared first, so a start() made from inside a delegate schedules a fresh idle callback for
    // the next round.
    deliveryScheduled = false;
    // Requests that delegates start while being answered wait for the next round.
    auto round = std::move(pending);
    pending.clear();
    for (auto& request : round)
        deliver(request);
}

void SimUrlLoader::State::scheduleDelivery(const std::shared_ptr<State>& self)
{
    // At most one idle source is outstanding; a direct deliverPending leaves that source in place,
    // and when it fires it finds an empty batch.
    if (deliveryScheduled)
        return;
    deliveryScheduled = true;
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            // The source owns a heap weak_ptr freed by the destroy notify; locking it keeps State
            // alive during the round and skips delivery once the loader is gone.
            if (auto state = static_cast<std::weak_ptr<State>*>(data)->lock())
                state->deliverPending();
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<State>(self), [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
    // Attached to the thread-default context, so delivery happens only when that context is
    // iterated.
    g_source_attach(source, g_main_context_get_thread_default());
    g_source_unref(source);
}

SimUrlLoader::SimUrlLoader(RequestFilterList& filters) : state_(std::make_shared<State>(filters)) {}

SimUrlLoader::~SimUrlLoader() = default;

void SimUrlLoader::serve(const std::string& url, Fixture fixture)
{
    auto parsed = parse(url);
    std::lock_guard lock(state_->mutex);
    // A URL that does not parse is stored under its raw text, which run never looks up because
    // parsing fails first.
    state_->fixtures[parsed ? parsed->text : url] = std::move(fixture);
}

// The fixture has the given status, one Location header and an empty body.
void SimUrlLoader::redirect(const std::string& url, int status, const std::string& location)
{
    Fixture fixture;
    fixture.statusCode = status;
    fixture.headers = {{"Location", location}};
    serve(url, std::move(fixture));
}

std::shared_ptr<UrlConnection> SimUrlLoader::start(UrlRequest request,
                                                   std::shared_ptr<UrlConnectionDelegate> delegate)
{
    auto connection = std::make_shared<SimConnection>();
    // Uses pending without the mutex, so start belongs on the main thread.
    state_->pending.push_back({std::move(request), std::move(delegate), connection});
    state_->scheduleDelivery(state_);
    return connection;
}

FetchResult SimUrlLoader::fetchInto(const UrlRequest& request, const BodySink& sink)
{
    // Cancellation is checked once, before the request runs; afterwards the request runs to its
    // end.
    if (request.cancellation && request.cancellation->isCancelled()) {
        FetchResult cancelled;
        cancelled.error = UrlError{"Operation was cancelled"};
        return cancelled;
    }
    auto outcome = state_->run(request);
    FetchResult result;
    if (outcome.error) {
        result.error = *outcome.error;
        result.bodyBytesSent = outcome.bodyBytesSent;
        return result;
    }
    // A refused request still counts as ok, with refused set.
    result.ok = true;
    result.refused = outcome.refused;
    result.bodyBytesSent = outcome.bodyBytesSent;
    result.response = std::move(outcome.response);
    // An empty body never reaches the sink; a sink that rejects the body turns the result into an
    // error while keeping the response.
    if (!outcome.body.empty() && !sink(outcome.body)) {
        result.ok = false;
        result.error = UrlError{"The body could not be stored"};
    }
    return result;
}

void SimUrlLoader::deliverPending()
{
    state_->deliverPending();
}

std::vector<UrlRequest> SimUrlLoader::receivedRequests() const
{
    std::lock_guard lock(state_->mutex);
    // Returns a copy taken under the lock.
    return state_->received;
}

}  // namespace zarvel::platform::sim
