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

FetchResult fetchHops(SoupSession* session, RequestFilterList& filters, UrlRequest request)
{
    auto uri = parseRequestUrl(request.url);
    if (!uri)
        return failed(UrlError{"unsupported URL"});
    for (int redirects = 0;; ++redirects) {
        Hop hop = prepareHop(uri.get(), request);
        if (auto canned = filters.judge(hop.judged, request)) {
            FetchResult result;
            result.ok = true;
            result.response = std::move(canned->response);
            result.body = std::move(canned->body);
            return result;
        }
        if (!hop.message)
            return failed(UrlError{"unsupported URL"});
        UrlError bodyError;
        if (!attachBody(hop, request, bodyError))
            return failed(bodyError);

        GError* rawError = nullptr;
        GBytes* body = soup_session_send_and_read(session, hop.message.get(), nullptr, &rawError);
        ErrorPtr error(rawError);
        std::unique_ptr<GBytes, decltype(&g_bytes_unref)> owned(body, g_bytes_unref);
        if (error)
            return failed(errorFrom(error.get()));

        int status = static_cast<int>(soup_message_get_status(hop.message.get()));
        if (isRedirectStatus(status)) {
            if (auto target = redirectTarget(hop.message.get())) {
                if (redirects == kMaxRedirects)
                    return failed(UrlError{"Too many redirects"});
                rewriteForRedirect(request, status);
                uri = std::move(target);
                continue;
            }
        }
        FetchResult result;
        result.ok = true;
        result.response = responseOf(hop.message.get());
        gsize size = 0;
        auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(body, &size));
        result.body.assign(data, data + size);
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

FetchResult SoupUrlLoader::fetchContents(const UrlRequest& request)
{
    PrivateContext context;
    auto session = GRef<SoupSession>::adopt(
        soup_session_new_with_options("timeout", timeoutSeconds(request.timeout), nullptr));
    return fetchHops(session.get(), filters_, request);
}

}  // namespace zarvel::platform::linux_backend
