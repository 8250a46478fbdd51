#pragma once

#include <libsoup/soup.h>

#include "platform/UrlLoading.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

// The process's URL loading on libsoup 3. Asynchronous requests run on the main context
// of the thread that made the loader (the main loop); synchronous fetches make a session
// and a context of their own on the calling thread. libsoup never follows a redirect by
// itself here: the loader does, so that the filters judge every hop before it is sent.
class SoupUrlLoader : public UrlLoader {
public:
    explicit SoupUrlLoader(RequestFilterList& filters = RequestFilterList::processWide());

    std::shared_ptr<UrlConnection> start(UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate) override;
    FetchResult fetchInto(const UrlRequest& request, const BodySink& sink) override;

    // The session of the asynchronous requests, for features the host adds (a cookie jar
    // shared with the web view).
    SoupSession* session() const { return session_.get(); }

private:
    RequestFilterList& filters_;
    GRef<SoupSession> session_;
};

}  // namespace zarvel::platform::linux_backend
