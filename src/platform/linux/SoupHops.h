#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/LoaderUri.h"
#include "platform/UrlLoading.h"
#include "platform/linux/GRef.h"

// The pieces that both the asynchronous connection and the synchronous fetch need to run
// one hop of a request on libsoup. Redirects are never followed by libsoup itself: each
// hop is a new message, and the filters judge the URI that message holds, which is the
// URI libsoup connects to.
namespace zarvel::platform::linux_backend {

using platform::UriPtr;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// None when the text is not a URL.
UriPtr parseRequestUrl(const std::string& text);

// The Location of a redirect response, resolved against the URI it answered, or none.
UriPtr redirectTarget(SoupMessage* message);


struct Hop {
    GRef<SoupMessage> message;  // none when libsoup cannot load the URI (another scheme)
    ParsedUrl judged;           // what the filters judge: the message's own URI
    std::uint64_t bodyLength = 0;
};

// Makes the message for one hop (method, cookie switch, no automatic redirects) and the
// URL to judge. Nothing is read or sent yet.
Hop prepareHop(GUri* uri, const UrlRequest& request);

// Adds the body and the headers to a hop the filters let through. Fails, with the error
// set, only when a body file cannot be read.
bool attachBody(Hop& hop, const UrlRequest& request, UrlError& error);

UrlResponse responseOf(SoupMessage* message);

UrlError errorFrom(const GError* error);

}  // namespace zarvel::platform::linux_backend
