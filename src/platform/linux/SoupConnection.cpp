/*
 * Drives one URL load through a libsoup session and reports it to a delegate. begin schedules the
 * first hop. Each hop is judged by the request filters, which may answer it with a canned
 * response; otherwise it is sent, then either followed as a redirect or read in chunks until the
 * stream ends. Every asynchronous step carries a heap shared pointer to the connection, taken back
 * in its callback, so the connection lives while a step is pending. The ended_ flag makes later
 * callbacks return silently once the load has finished, failed or been cancelled, and one
 * restartable timeout source cancels the pending step after a period of inactivity.
 */
#include "platform/linux/SoupConnection.h"

namespace zarvel::platform::linux_backend {

namespace {

constexpr gsize kReadChunk = 64 * 1024;

using Holder = std::shared_ptr<SoupConnection>;

// Takes back the reference that a pending step held on the connection.
std::unique_ptr<Holder> takeHolder(gpointer data)
{
    // Pairs with holdSelf: the returned pointer deletes the heap Holder when it goes out of scope,
    // which releases that step's reference.
    return std::unique_ptr<Holder>(static_cast<Holder*>(data));
}

}  // namespace

SoupConnection::SoupConnection(GRef<SoupSession> session, RequestFilterList& filters, UrlRequest request,
                               std::shared_ptr<UrlConnectionDelegate> delegate)
    : session_(std::move(session)),
      filters_(filters),
      request_(std::move(request)),
      delegate_(std::move(delegate)),
      cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
{
}

SoupConnection::~SoupConnection()
{
    disarmTimeout();
    dropMessage();
}

gpointer SoupConnection::holdSelf()
{
    return new Holder(shared_from_this());
}

void SoupConnection::begin()
{
    armTimeout();
    // The first hop runs from the loop, so that the delegate never hears from inside the
    // call that started the request.
    GSource* idle = g_idle_source_new();
    // The destroy notify frees the Holder after the callback has run, or when the source is
    // destroyed without running.
    g_source_set_callback(
        idle,
        [](gpointer data) -> gboolean {
            auto& self = **static_cast<Holder*>(data);
            // If a cancel came before the loop ran, there is nothing left to do.
            if (!self.ended_) {
                auto uri = parseRequestUrl(self.request_.url);
                if (uri)
                    self.runHop(std::move(uri));
                else
                    self.fail(UrlError{"unsupported URL"});
            }
            return G_SOURCE_REMOVE;
        },
        holdSelf(), [](gpointer data) { takeHolder(data); });
    g_source_attach(idle, g_main_context_get_thread_default());
    g_source_unref(idle);
}

void SoupConnection::runHop(UriPtr uri)
{
    Hop hop = prepareHop(uri.get(), request_);
    // Each hop, redirects included, is judged by the filters before anything is sent; a canned
    // answer ends the load without touching the network.
    if (auto canned = filters_.judge(hop.judged, request_)) {
        answerWith(std::move(*canned));
        return;
    }
    if (!hop.message) {
        fail(UrlError{"unsupported URL"});
        return;
    }
    UrlError error;
    if (!attachBody(hop, request_, error)) {
        fail(error);
        return;
    }
    message_ = std::move(hop.message);
    bodyLength_ = hop.bodyLength;
    bodySent_ = 0;
    // Connected with a raw this rather than a held reference; end and dropMessage disconnect it.
    wroteHandler_ = g_signal_connect(message_.get(), "wrote-body-data", G_CALLBACK(onWroteBodyData), this);
    soup_session_send_async(
        session_.get(), message_.get(), G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject*, GAsyncResult* result, gpointer data) { (*takeHolder(data))->onSent(result); }, holdSelf());
}

void SoupConnection::onSent(GAsyncResult* result)
{
    GError* rawError = nullptr;
    // The stream is adopted before the ended_ check, so it is released even when the result is
    // ignored.
    auto stream = GRef<GInputStream>::adopt(soup_session_send_finish(session_.get(), result, &rawError));
    ErrorPtr error(rawError);
    if (ended_)
        return;
    if (error) {
        // A timeout works by cancelling the cancellable, so the error seen here is a cancellation;
        // timedOut_ is what turns it into a timeout error.
        fail(timedOut_ ? UrlError{"The request timed out.", true} : errorFrom(error.get()));
        return;
    }
    // The timer restarts at each sign of progress (the headers here, each chunk read and each
    // piece of body written), so it limits silence rather than the whole load.
    armTimeout();
    int status = static_cast<int>(soup_message_get_status(message_.get()));
    if (isRedirectStatus(status)) {
        if (auto target = redirectTarget(message_.get())) {
            // Left unread, the redirect's own body is discarded with its stream.
            followRedirect(std::move(target), status);
            return;
        }
    }
    stream_ = std::move(stream);
    notify([&](UrlConnectionDelegate& delegate) { delegate.didReceiveResponse(responseOf(message_.get())); });
    readNext();
}

void SoupConnection::followRedirect(UriPtr target, int status)
{
    // With kMaxRedirects redirects allowed, the one after them fails the load.
    if (++redirects_ > kMaxRedirects) {
        fail(UrlError{"Too many redirects"});
        return;
    }
    // The old message and its handler are dropped before the request is rewritten for the new hop.
    dropMessage();
    rewriteForRedirect(request_, status);
    runHop(std::move(target));
}

void SoupConnection::readNext()
{
    if (ended_)
        return;
    g_input_stream_read_bytes_async(
        stream_.get(), kReadChunk, G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject*, GAsyncResult* result, gpointer data) { (*takeHolder(data))->onRead(result); }, holdSelf());
}

void SoupConnection::onRead(GAsyncResult* result)
{
    GError* rawError = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(stream_.get(), result, &rawError);
    ErrorPtr error(rawError);
    std::unique_ptr<GBytes, decltype(&g_bytes_unref)> owned(chunk, g_bytes_unref);
    if (ended_)
        return;
    if (error) {
        fail(timedOut_ ? UrlError{"The request timed out.", true} : errorFrom(error.get()));
        return;
    }
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
    // An empty chunk marks the end of the body.
    if (size == 0) {
        finishLoading();
        return;
    }
    armTimeout();
    notify([&](UrlConnectionDelegate& delegate) { delegate.didReceiveData({data, size}); });
    readNext();
}

void SoupConnection::answerWith(CannedResponse canned)
{
    // Stands in for the server: the same calls, in the same order, as a real answer.
    notify([&](UrlConnectionDelegate& delegate) { delegate.didReceiveResponse(canned.response); });
    if (!canned.body.empty())
        notify([&](UrlConnectionDelegate& delegate) { delegate.didReceiveData(canned.body); });
    finishLoading();
}

void SoupConnection::finishLoading()
{
    notify([](UrlConnectionDelegate& delegate) { delegate.didFinishLoading(); });
    end();
}

void SoupConnection::fail(const UrlError& error)
{
    notify([&](UrlConnectionDelegate& delegate) { delegate.didFailWithError(error); });
    end();
}

void SoupConnection::cancel()
{
    if (ended_)
        return;
    // ended_ is set before cancelling, so the callbacks that then fail with the cancellation
    // return without telling the delegate.
    end();
    g_cancellable_cancel(cancellable_.get());
}

void SoupConnection::end()
{
    ended_ = true;
    disarmTimeout();
    if (message_ && wroteHandler_) {
        g_signal_handler_disconnect(message_.get(), wroteHandler_);
        wroteHandler_ = 0;
    }
    // Releases this connection's reference to the delegate once nothing more is to be reported.
    delegate_.reset();
}

void SoupConnection::dropMessage()
{
    if (message_ && wroteHandler_)
        g_signal_handler_disconnect(message_.get(), wroteHandler_);
    wroteHandler_ = 0;
    message_.reset();
}

void SoupConnection::onWroteBodyData(SoupMessage*, guint chunkSize, gpointer data)
{
    auto* self = static_cast<SoupConnection*>(data);
    self->bodySent_ += chunkSize;
    self->armTimeout();
    std::uint64_t sent = self->bodySent_;
    std::uint64_t expected = self->bodyLength_;
    self->notify([&](UrlConnectionDelegate& delegate) { delegate.didSendBodyData(chunkSize, sent, expected); });
}

void SoupConnection::armTimeout()
{
    disarmTimeout();
    // A zero or negative timeout means there is no timer at all.
    if (ended_ || request_.timeout.count() <= 0)
        return;
    timeout_ = g_timeout_source_new(static_cast<guint>(request_.timeout.count()));
    // The source never outlives the connection: end() and the destructor remove it.
    g_source_set_callback(
        timeout_,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<SoupConnection*>(data);
            self->timedOut_ = true;
            g_cancellable_cancel(self->cancellable_.get());
            // Returning G_SOURCE_REMOVE removes the source; clearing timeout_ here stops
            // disarmTimeout from destroying and unreferencing it a second time.
            g_source_unref(self->timeout_);
            self->timeout_ = nullptr;
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(timeout_, g_main_context_get_thread_default());
}

void SoupConnection::disarmTimeout()
{
    if (!timeout_)
        return;
    // Destroy detaches the source from its context so its callback can no longer run; unref then
    // drops the reference taken at creation.
    g_source_destroy(timeout_);
    g_source_unref(timeout_);
    timeout_ = nullptr;
}

}  // namespace zarvel::platform::linux_backend
