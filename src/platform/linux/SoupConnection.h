#pragma once

#include <libsoup/soup.h>

#include <memory>

#include "platform/UrlLoading.h"
#include "platform/linux/GRef.h"
#include "platform/linux/SoupHops.h"

namespace zarvel::platform::linux_backend {

// One asynchronous request on the main loop: every hop judged by the filters, then sent
// with libsoup; the response streamed to the delegate in chunks.
//
// While a step is pending, the step's callback holds the connection alive; after the end
// (finish, failure, cancel) nothing reaches the delegate any more. The time-out is an idle
// time-out: it restarts whenever the request makes progress.
class SoupConnection : public UrlConnection, public std::enable_shared_from_this<SoupConnection> {
public:
    SoupConnection(GRef<SoupSession> session, RequestFilterList& filters, UrlRequest request,
                   std::shared_ptr<UrlConnectionDelegate> delegate);
    ~SoupConnection() override;

    void begin();
    void cancel() override;

private:

    void runHop(UriPtr uri);
    void onSent(GAsyncResult* result);
    void followRedirect(UriPtr target, int status);
    void readNext();
    void onRead(GAsyncResult* result);
    void answerWith(CannedResponse canned);
    void fail(const UrlError& error);
    void finishLoading();
    void end();
    void armTimeout();
    void disarmTimeout();
    void dropMessage();
    gpointer holdSelf();
    static void onWroteBodyData(SoupMessage* message, guint chunkSize, gpointer self);

    template <typename Call>
    void notify(Call call)
    {
        if (ended_)
            return;
        auto delegate = delegate_;  // the delegate may cancel from inside the call
        call(*delegate);
    }

    GRef<SoupSession> session_;
    RequestFilterList& filters_;
    UrlRequest request_;
    std::shared_ptr<UrlConnectionDelegate> delegate_;
    GRef<GCancellable> cancellable_;
    GRef<SoupMessage> message_;
    GRef<GInputStream> stream_;
    gulong wroteHandler_ = 0;
    GSource* timeout_ = nullptr;
    int redirects_ = 0;
    std::uint64_t bodyLength_ = 0;
    std::uint64_t bodySent_ = 0;
    bool ended_ = false;
    bool timedOut_ = false;
};

}  // namespace zarvel::platform::linux_backend
