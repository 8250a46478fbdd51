/*
 * Parses URL texts with the loader's flags and reduces them to the text, scheme and host the
 * request filters judge.
 */
#include "platform/LoaderUri.h"

namespace zarvel::platform {

ParsedUrl parsedUrlOf(GUri* uri)
{
    ParsedUrl parsed;
    // The string g_uri_to_string returns is owned here and freed once copied.
    std::unique_ptr<char, decltype(&g_free)> text(g_uri_to_string(uri), g_free);
    parsed.text = text.get();
    parsed.scheme = g_uri_get_scheme(uri);
    if (const char* host = g_uri_get_host(uri))
        parsed.host = host;
    return parsed;
}

std::optional<ParsedUrl> parseLoaderUrl(std::string_view text)
{
    std::string copy(text);
    // An embedded NUL would make the C parser see only the text before it, so such text is
    // refused.
    if (copy.find('\0') != std::string::npos)
        return std::nullopt;
    UriPtr uri(g_uri_parse(copy.c_str(), kLoaderUriFlags, nullptr));
    if (!uri)
        return std::nullopt;
    return parsedUrlOf(uri.get());
}

}  // namespace zarvel::platform
