/*
 * Works out the host a URL reaches, in one normal form. The text is first screened for characters
 * on which parsers read the host differently, then parsed by the loader's parser, and its host is
 * normalized. IPv6 literals go through GLib to canonical text, with IPv4-mapped ones turned into
 * their dotted quad. Names keep only letters, digits, "-", "_" and ".", lose one trailing dot,
 * and, when the last label is a number, must be a plain dotted quad.
 */
#include "access/HostOfUrl.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

#include "platform/LoaderUri.h"

namespace zarvel::access {

namespace {

// Deleters that let every early return free what GLib allocated.
struct GFree {
    void operator()(void* p) const { g_free(p); }
};
struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The authority as RFC 3986 delimits it: after "scheme://", up to the first "/", "?" or
// "#". Empty when the URL has none.
std::string_view authorityOf(std::string_view text)
{
    auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return {};
    auto rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//")
        return {};
    rest.remove_prefix(2);
    return rest.substr(0, rest.find_first_of("/?#"));
}

bool isHostNameCharacter(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '_' || c == '.';
}

// WHATWG treats a host whose last label is a number (decimal, or hexadecimal with "0x")
// as an IPv4 address, and so does the system resolver.
bool endsInNumber(std::string_view host)
{
    auto label = host.substr(host.rfind('.') + 1);  // npos + 1 == 0: the whole host
    if (label.empty())
        return false;
    if (std::all_of(label.begin(), label.end(), isAsciiDigit))
        return true;
    // An empty run of digits after "0x" also counts as a number, because all_of over an empty
    // range is true, so "a.0x" ends in a number.
    if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X'))
        return std::all_of(label.begin() + 2, label.end(), isHexDigit);
    return false;
}

std::optional<std::string> normalizedIPv6(std::string_view host)
{
    // Only hex digits, colons and dots pass to GLib, which keeps zone ids and other suffixes out.
    bool plain = std::all_of(host.begin(), host.end(),
                             [](char c) { return isHexDigit(c) || c == ':' || c == '.'; });
    if (!plain)
        return std::nullopt;  // a zone id ("%eth0") or worse
    std::string text(host);
    std::unique_ptr<GInetAddress, ObjectUnref> address(g_inet_address_new_from_string(text.c_str()));
    if (!address || g_inet_address_get_family(address.get()) != G_SOCKET_FAMILY_IPV6)
        return std::nullopt;

    const guint8* bytes = g_inet_address_to_bytes(address.get());
    bool mapped = std::all_of(bytes, bytes + 10, [](guint8 b) { return b == 0; }) && bytes[10] == 0xff &&
                  bytes[11] == 0xff;
    if (mapped) {
        // The connection goes to the IPv4 host, so that is the address to judge.
        return std::to_string(bytes[12]) + '.' + std::to_string(bytes[13]) + '.' + std::to_string(bytes[14]) +
               '.' + std::to_string(bytes[15]);
    }
    // The string from GLib is owned here and freed by GFree once copied.
    std::unique_ptr<char, GFree> canonical(g_inet_address_to_string(address.get()));
    return std::string(canonical.get());
}

}  // namespace

std::optional<platform::ParsedUrl> parseUrl(std::string_view urlText)
{
    return platform::parseLoaderUrl(urlText);
}

bool authorityIsUnambiguous(std::string_view urlText)
{
    bool hasControlOrSpace = std::any_of(urlText.begin(), urlText.end(), [](char c) {
        // The byte is read unsigned so UTF-8 bytes of 0x80 and above are not taken for control
        // characters.
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
    if (hasControlOrSpace)
        return false;
    auto authority = authorityOf(urlText);
    if (authority.find_first_of("\\%") != std::string_view::npos)
        return false;
    // One "@" is allowed, since a single userinfo splits the same way for both parsers.
    return std::count(authority.begin(), authority.end(), '@') <= 1;
}

bool isDottedQuad(std::string_view host)
{
    int parts = 0;
    size_t start = 0;
    while (true) {
        auto end = host.find('.', start);
        auto part = host.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), isAsciiDigit))
            return false;
        if (part.size() > 1 && part[0] == '0')
            return false;
        // Parts hold at most three digits here, so stoi cannot overflow.
        if (std::stoi(std::string(part)) > 255)
            return false;
        ++parts;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parts == 4;
}

std::optional<std::string> normalizedHost(std::string_view host)
{
    if (host.empty())
        return std::nullopt;
    if (host.find(':') != std::string_view::npos)
        return normalizedIPv6(host);
    if (!std::all_of(host.begin(), host.end(), isHostNameCharacter))
        return std::nullopt;

    // "api.example.com." becomes "api.example.com". "a.." still ends in a dot after one is
    // dropped, and "." leaves nothing, so both are refused.
    bool trailingDot = host.back() == '.';
    if (trailingDot) {
        host.remove_suffix(1);
        if (host.empty() || host.back() == '.')
            return std::nullopt;
    }
    if (endsInNumber(host)) {
        // "127.1" and "0x7f.1" are refused as not dotted quads. "1.2.3.4." is refused for its
        // trailing dot.
        if (trailingDot || !isDottedQuad(host))
            return std::nullopt;
    }
    return std::string(host);
}

std::optional<std::string> hostOfUrl(const platform::ParsedUrl& url)
{
    // The already parsed URL's text is screened too, since its host alone does not show a
    // backslash or a second "@".
    if (!url.host || !authorityIsUnambiguous(url.text))
        return std::nullopt;
    return normalizedHost(*url.host);
}

std::optional<std::string> hostOfUrl(std::string_view urlText)
{
    // Screening comes before parsing, so an ambiguous text never reaches the parser.
    if (!authorityIsUnambiguous(urlText))
        return std::nullopt;
    auto parsed = parseUrl(urlText);
    if (!parsed)
        return std::nullopt;
    return hostOfUrl(*parsed);
}

}  // namespace zarvel::access
