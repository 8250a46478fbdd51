#include "plugins/file/FileText.h"

#include <glib.h>

#include <memory>

#include "platform/LoaderUri.h"

namespace zarvel::file {

namespace {

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFree>;

// The reserved characters and the marks that GLib does not already keep as unreserved.
constexpr const char* kKeptCharacters = "!*'();/?:&=+$,@";

}  // namespace

std::string percentEscaped(std::string_view text)
{
    // GLib reads C strings, so a NUL inside the text is escaped here, between the pieces.
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    size_t start = 0;
    for (;;) {
        size_t nul = text.find('\0', start);
        std::string piece(text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
        GText escaped(g_uri_escape_string(piece.c_str(), kKeptCharacters, FALSE));
        out += escaped.get();
        if (nul == std::string_view::npos)
            return out;
        out += "%00";
        start = nul + 1;
    }
}

std::optional<std::string> percentDecoded(std::string_view text)
{
    // Decoded by hand rather than with g_uri_unescape_string, which stops at an escaped NUL.
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (!isUtf8Text(out))
        return std::nullopt;
    return out;
}

std::optional<std::string> pathOfFileUrl(const std::string& url)
{
    platform::UriPtr parsed(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!parsed)
        return std::nullopt;
    const char* scheme = g_uri_get_scheme(parsed.get());
    if (!scheme || g_ascii_strcasecmp(scheme, "file") != 0)
        return std::nullopt;
    // Only an empty host or "localhost" names this machine: a file URL of another host
    // names no file here.
    const char* host = g_uri_get_host(parsed.get());
    if (host && *host && g_ascii_strcasecmp(host, "localhost") != 0)
        return std::nullopt;
    return std::string(g_uri_get_path(parsed.get()));
}

bool isUtf8Text(std::string_view bytes)
{
    // g_utf8_validate refuses NUL bytes, which are valid characters: check between them.
    size_t start = 0;
    for (;;) {
        size_t nul = bytes.find('\0', start);
        size_t end = nul == std::string_view::npos ? bytes.size() : nul;
        if (end > start && !g_utf8_validate(bytes.data() + start, static_cast<gssize>(end - start), nullptr))
            return false;
        if (nul == std::string_view::npos)
            return true;
        start = nul + 1;
    }
}

std::string base64Encoded(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    GText encoded(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return encoded.get();
}

std::string dataURL(std::string_view mimeType, std::string_view bytes)
{
    std::string url = "data:";
    url += mimeType;
    url += ";base64,";
    size_t start = url.size();
    // GLib's bound for one encoding step without line breaks, and what closing may add.
    url.resize(start + (bytes.size() / 3 + 1) * 4 + 4 + 4);
    int state = 0;
    int save = 0;
    auto* out = reinterpret_cast<gchar*>(url.data() + start);
    size_t written = g_base64_encode_step(reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), FALSE, out,
                                          &state, &save);
    written += g_base64_encode_close(FALSE, out + written, &state, &save);
    url.resize(start + written);
    return url;
}

}  // namespace zarvel::file
