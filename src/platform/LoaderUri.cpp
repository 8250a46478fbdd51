#include "platform/LoaderUri.h"

namespace zarvel::platform {

ParsedUrl parsedUrlOf(GUri* uri)
{
    ParsedUrl parsed;
    std::unique_ptr<char, decltype(&g_free)> text(g_uri_to_string(uri), g_free);
    parsed.text = text.get();
    parsed.scheme = g_uri_get_scheme(uri);
    if (const char* host = g_uri_get_host(uri))
        parsed.host = host;
    return parsed;
}

}  // namespace zarvel::platform
