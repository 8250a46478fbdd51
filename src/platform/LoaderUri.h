#pragma once

#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/UrlLoading.h"

// URLs as the HTTP loader reads them. The simulated loader and the whitelist parse with the
// same flags as libsoup (its SOUP_HTTP_URI_FLAGS), so that they see the host and the text
// the real loader connects to.
namespace zarvel::platform {

constexpr auto kLoaderUriFlags = GUriFlags(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED_PATH |
                                           G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_FRAGMENT |
                                           G_URI_FLAGS_SCHEME_NORMALIZE);

struct UriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

// The URL as the request filters judge it: its text, scheme and host.
ParsedUrl parsedUrlOf(GUri* uri);

// Parses a URL text the way the loader does (same parser, same flags). None when the text
// is not a URL.
std::optional<ParsedUrl> parseLoaderUrl(std::string_view text);

}  // namespace zarvel::platform
