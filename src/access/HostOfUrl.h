#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/UrlLoading.h"

// Which host a URL really reaches, in the one form the whitelist judges.
//
// The whitelist is only as good as its idea of the host. WebKit parses URLs by the WHATWG
// URL standard; libsoup parses them with GLib's RFC 3986 parser. On some texts the two
// name different hosts ("https://evil.test\@api.example.com/" is evil.test to one and
// api.example.com to the other), so a verdict given on one parse could let the other
// connect elsewhere. The rules here therefore take the host from GLib's parse (what
// libsoup connects to), refuse every URL whose text the two parsers could read
// differently, and bring the host into one normal form:
//
// - Refused outright (no host): a URL holding white space or control characters
//   anywhere (WHATWG silently drops tabs and line breaks, even inside the scheme or
//   host); an authority holding a backslash (WHATWG reads it as "/"), a percent-escape
//   (decoded into the host, "%2e" becoming "."), or more than one "@" (GLib splits at the
//   first, WHATWG at the last).
// - IPv6 literals are judged in canonical text; an IPv4-mapped IPv6 literal
//   ("[::ffff:127.0.0.1]") reaches the IPv4 host, so it is judged as that address.
// - A host whose last label is a number is an IPv4 address to WHATWG and to the system's
//   resolver, which also accept "2130706433", "0x7f.1", "0177.0.0.1" and "127.1". Only
//   the plain dotted-quad spelling (four decimal numbers from 0 to 255, no leading zeros) is
//   accepted; every other spelling is refused, as no one writes them but to deceive a
//   pattern.
// - One trailing dot on a host name is dropped: "api.example.com." is the fully
//   qualified spelling of api.example.com and reaches the same host, which is what a user
//   who listed api.example.com expects. An address with a trailing dot, or a name ending
//   in two dots, is refused.
// - International names are judged in their ASCII form ("xn--..."), which both parsers
//   produce and which is what gets resolved. A look-alike host ("аpple.com" with a
//   Cyrillic "а") therefore never matches an ASCII pattern; an entry for an international
//   host has to be written in its xn-- form.
// - Letter case is kept as written: the whitelist compares case-sensitively.
// - Any other character than letters, digits, "-", "_" and "." in a host name is refused.
namespace zarvel::access {

// Parses a URL text the way libsoup does (same parser, same flags). None when the text
// is not a URL.
std::optional<platform::ParsedUrl> parseUrl(std::string_view urlText);

// The host a request for this URL text connects to, in normal form; none when the URL
// has no host, or when its host cannot be told for sure.
std::optional<std::string> hostOfUrl(std::string_view urlText);

// The same for a URL the loader has already parsed: its own host is judged, not a new
// parse of its text.
std::optional<std::string> hostOfUrl(const platform::ParsedUrl& url);

// False when the text holds characters on which URL parsers disagree about the host.
bool authorityIsUnambiguous(std::string_view urlText);

// A parsed host in normal form, or none when it must be refused (see above).
std::optional<std::string> normalizedHost(std::string_view host);

// True for the plain dotted-quad spelling of an IPv4 address.
bool isDottedQuad(std::string_view host);

}  // namespace zarvel::access
