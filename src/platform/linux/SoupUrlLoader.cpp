#include "platform/linux/SoupUrlLoader.h"

#include "platform/linux/SoupConnection.h"
#include "platform/linux/SoupHops.h"

namespace zarvel::platform::linux_backend {

namespace {

// Makes a context the thread's default for the life of a fetch, so that the fetch's
// session never touches the main loop.
class PrivateContext {
public:
    PrivateContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~PrivateContext()
    {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    PrivateContext(const PrivateContext&) = delete;
    PrivateContext& operator=(const PrivateContext&) = delete;

private:
    GMainContext* context_;
};

guint timeoutSeconds(std::chrono::milliseconds timeout)
{
    if (timeout.count() <= 0)
        return 0;
    return static_cast<guint>((timeout.count() + 999) / 1000);
}

FetchResult failed(UrlError error)
{
    FetchResult result;
    result.error = std::move(error);
    return result;
}

constexpr gsize kReadChunk = 64 * 1024;

// Hands the response body to the sink chunk by chunk; no when reading failed or the sink
// stopped, with the error set.
bool readInto(GInputStream* stream, const BodySink& sink, GCancellable* cancellable, UrlError& error)
{
    std::vector<std::uint8_t> buffer(kReadChunk);
    for (;;) {
        GError* rawError = nullptr;
        gssize n = g_input_stream_read(stream, buffer.data(), buffer.size(), cancellable, &rawError);
        ErrorPtr readError(rawError);
        if (n < 0) {
            error = errorFrom(readError.get());
            return false;
        }
        if (n == 0)
            return true;
        if (!sink(std::span<const std::uint8_t>(buffer.data(), static_cast<size_t>(n)))) {
            error = UrlError{"The body could not be stored"};
            return false;
        }
    }
}

// Counts the body bytes of the hops, the way the asynchronous connection reports them:
// a hop that sends starts the count afresh; one answered by a filter sends nothing.
struct SentCount {
    std::uint64_t lastHop = 0;
    std::uint64_t thisHop = 0;

    static void onWrote(SoupMessage*, guint chunk, gpointer data)
    {
        auto* self = static_cast<SentCount*>(data);
        self->thisHop += chunk;
        self->lastHop = self->thisHop;
    }
};

FetchResult fetchHops(SoupSession* session, RequestFilterList& filters, UrlRequest request, const BodySink& sink,
                      GCancellable* cancellable, SentCount& sent)
{
    auto uri = parseRequestUrl(request.url);
    if (!uri)
        return failed(UrlError{"unsupported URL"});
    for (int redirects = 0;; ++redirects) {
        Hop hop = prepareHop(uri.get(), request);
        if (auto canned = filters.judge(hop.judged, request)) {
            FetchResult result;
            result.ok = true;
            result.refused = true;
            result.response = std::move(canned->response);
            if (!canned->body.empty() && !sink(canned->body))
                return failed(UrlError{"The body could not be stored"});
            return result;
        }
        if (!hop.message)
            return failed(UrlError{"unsupported URL"});
        UrlError bodyError;
        if (!attachBody(hop, request, bodyError))
            return failed(bodyError);

        sent.thisHop = 0;
        g_signal_connect(hop.message.get(), "wrote-body-data", G_CALLBACK(SentCount::onWrote), &sent);
        // The count lives on the caller's stack; the message may outlive it in libsoup.
        std::unique_ptr<SoupMessage, void (*)(SoupMessage*)> counting(hop.message.get(), [](SoupMessage* message) {
            g_signal_handlers_disconnect_matched(message, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                                 reinterpret_cast<gpointer>(SentCount::onWrote), nullptr);
        });
        GError* rawError = nullptr;
        auto stream = GRef<GInputStream>::adopt(soup_session_send(session, hop.message.get(), cancellable, &rawError));
        ErrorPtr error(rawError);
        if (error)
            return failed(errorFrom(error.get()));

        int status = static_cast<int>(soup_message_get_status(hop.message.get()));
        if (isRedirectStatus(status)) {
            if (auto target = redirectTarget(hop.message.get())) {
                if (redirects == kMaxRedirects)
                    return failed(UrlError{"Too many redirects"});
                // Left unread, the redirect's own body is discarded with its stream.
                rewriteForRedirect(request, status);
                uri = std::move(target);
                continue;
            }
        }
        FetchResult result;
        result.ok = true;
        result.response = responseOf(hop.message.get());
        UrlError readError;
        if (!readInto(stream.get(), sink, cancellable, readError))
            return failed(readError);
        return result;
    }
}

}  // namespace

SoupUrlLoader::SoupUrlLoader(RequestFilterList& filters)
    : filters_(filters), session_(GRef<SoupSession>::adopt(soup_session_new()))
{
}

std::shared_ptr<UrlConnection> SoupUrlLoader::start(UrlRequest request,
                                                    std::shared_ptr<UrlConnectionDelegate> delegate)
{
    auto connection = std::make_shared<SoupConnection>(session_, filters_, std::move(request), std::move(delegate));
    connection->begin();
    return connection;
}

FetchResult SoupUrlLoader::fetchInto(const UrlRequest& request, const BodySink& sink)
{
    PrivateContext context;
    auto session = GRef<SoupSession>::adopt(
        soup_session_new_with_options("timeout", timeoutSeconds(request.timeout), nullptr));
    // A cancellation from another thread reaches libsoup through a GCancellable, which
    // may be cancelled from any thread; the hook holds its own reference.
    auto cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    std::uint64_t hook = 0;
    if (request.cancellation)
        hook = request.cancellation->whenCancelled([cancellable] { g_cancellable_cancel(cancellable.get()); });
    SentCount sent;
    auto result = fetchHops(session.get(), filters_, request, sink, cancellable.get(), sent);
    if (request.cancellation)
        request.cancellation->forget(hook);
    result.bodyBytesSent = sent.lastHop;
    return result;
}

}  // namespace zarvel::platform::linux_backend
