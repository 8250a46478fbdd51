#include <gtest/gtest.h>

#include "access/HostOfUrl.h"
#include "access/ZVWhitelist.h"
#include "platform/sim/RecordingLog.h"

namespace zarvel::access {
namespace {

using platform::sim::RecordingLog;

// Tricks that public audits of hybrid shells used to get past host whitelists, each with
// the verdict a user who wrote the entry expects. No request is sent by these tests.
struct BypassCase {
    const char* trick;
    const char* entry;
    std::string url;
    bool allowed;
};

const BypassCase kBypassCases[] = {
    // userinfo: the host is what follows the "@"
    {"userinfo naming the allowed host", "api.example.com", "https://api.example.com@evil.test/", false},
    {"userinfo with password", "api.example.com", "https://api.example.com:443@evil.test/", false},
    {"plain userinfo on the allowed host", "api.example.com", "https://user:secret@api.example.com/", true},
    {"more than one @", "api.example.com", "https://a@b@api.example.com/", false},
    {"more than one @, allowed host first", "api.example.com", "https://api.example.com@x@evil.test/", false},
    // fragments and queries end the authority before any "@"
    {"fragment before @", "api.example.com", "https://evil.test#@api.example.com/", false},
    {"query before @", "api.example.com", "https://evil.test?@api.example.com/", false},
    {"fragment holding the refused host", "api.example.com", "https://api.example.com#@evil.test/", true},
    // backslashes: WHATWG reads them as "/"
    {"backslash before @", "api.example.com", "https://evil.test\\@api.example.com/", false},
    {"backslash in the host", "*.example.com", "https://evil.test\\.example.com/", false},
    {"backslash after the host", "api.example.com", "https://api.example.com\\evil.test/", false},
    {"backslashes for slashes", "api.example.com", "https:\\\\api.example.com/", false},
    // percent-escapes are decoded into the host
    {"encoded dot", "api.example.com", "https://api%2eexample.com/", false},
    {"encoded slash", "*.example.com", "https://evil.test%2f.example.com/", false},
    {"encoded @", "api.example.com", "https://evil.test%40api.example.com/", false},
    {"encoded userinfo", "api.example.com", "https://us%65r@api.example.com/", false},
    // white space and control characters, which WHATWG drops
    {"tab in the host", "api.example.com", "https://api.exa\tmple.com/", false},
    {"line break in the scheme", "api.example.com", "ht\ntps://api.example.com/", false},
    {"space before the URL", "api.example.com", " https://api.example.com/", false},
    {"NUL in the host", "api.example.com", std::string("https://api.example.com") + '\0' + ".evil.test/", false},
    // trailing dots
    {"one trailing dot", "api.example.com", "https://api.example.com./", true},
    {"one trailing dot, wildcard entry", "*.example.com", "https://api.example.com./", true},
    {"two trailing dots", "api.example.com", "https://api.example.com../", false},
    {"trailing dot on an address", "10.0.0.*", "http://10.0.0.1./", false},
    // international look-alikes are judged in their ASCII form
    {"Cyrillic a in the name", "*.example.com", "https://api.ex\xd0\xb0mple.com/", false},
    {"Cyrillic a, punycode entry", "xn--pple-43d.com", "https://\xd0\xb0pple.com/", true},
    {"fullwidth dot", "*.example.com", "https://api\xef\xbc\x8e" "example.com/", true},
    {"fullwidth dot as an escape", "*.example.com", "https://evil.test\xef\xbc\x8e" "example.com/", true},
    // other spellings of IPv4 addresses
    {"decimal number", "127.0.0.1", "http://2130706433/", false},
    {"hexadecimal parts", "127.0.0.*", "http://0x7f.0.0.1/", false},
    {"short form", "127.0.0.*", "http://127.1/", false},
    {"octal parts", "127.0.0.*", "http://0177.0.0.1/", false},
    {"leading zero", "10.0.0.*", "http://10.0.0.010/", false},
    {"name ending in a number", "*.example.com", "http://evil.example.com.1/", false},
    // IPv6 literals
    {"IPv4-mapped IPv6 of a refused address", "127.0.0.1", "http://[::ffff:127.0.1.1]/", false},
    {"IPv4-mapped IPv6 of an allowed address", "127.0.0.1", "http://[::ffff:127.0.0.1]:8080/", true},
    {"IPv4-mapped IPv6 in hex", "127.0.0.1", "http://[::ffff:7f00:1]/", true},
    {"IPv6 with a zone id", "*", "http://[fe80::1%25eth0]/", true},  // "*" asks no host
    {"IPv6 with a zone id, listed", "fe80::1", "http://[fe80::1%25eth0]/", false},
    // no host at all
    {"scheme without slashes", "evil.test", "http:evil.test", false},
    {"three slashes", "evil.test", "http:///evil.test/", false},
    {"not a URL", "evil.test", "evil.test", false},
};

TEST(HostOfUrlTest, BypassTricksGetTheVerdictTheEntryPromises)
{
    for (const auto& c : kBypassCases) {
        RecordingLog log;
        ZVWhitelist whitelist(std::vector<std::string>{c.entry}, log);
        EXPECT_EQ(whitelist.URLIsAllowed(c.url), c.allowed) << c.trick << ": " << c.url;
    }
}

TEST(HostOfUrlTest, HostsComeOutInNormalForm)
{
    struct Case {
        std::string url;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        {"https://API.Example.COM:8443/x", "API.Example.COM"},  // case stays: matching is case-sensitive
        {"https://api.example.com./", "api.example.com"},
        {"https://B\xc3\x9c" "CHER.de/", "xn--bcher-kva.de"},
        {"http://[::ffff:127.0.0.1]/", "127.0.0.1"},
        {"http://[2001:DB8:0:0::1]/", "2001:db8::1"},
        {"http://[::1]:80/", "::1"},
        {"http://127.0.0.1/", "127.0.0.1"},
        {"ws://chat.example.com/socket", "chat.example.com"},
        {"http://2130706433/", std::nullopt},
        {"http://256.0.0.1/", std::nullopt},
        {"http://1.2.3.4.5/", std::nullopt},
        {"http://0x/", std::nullopt},
        {"http://./", std::nullopt},
        {"http://:80/", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"https://exa_mple.com/", "exa_mple.com"},
        {"https://exa*mple.com/", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostOfUrl(c.url), c.host) << c.url;
}

TEST(HostOfUrlTest, ParsedUrlsAreJudgedByTheirOwnHost)
{
    // The loader's parse is authoritative: its host is used as it is, not the text's.
    platform::ParsedUrl parsed{"https://api.example.com/", "https", "other.test"};
    EXPECT_EQ(hostOfUrl(parsed), "other.test");

    // What libsoup writes back for a text with a backslash before "@" still shows the
    // trick, and is refused like the text itself.
    auto written = parseUrl("https://evil.test\\@api.example.com/");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->host, "api.example.com");
    EXPECT_EQ(hostOfUrl(*written), std::nullopt);

    platform::ParsedUrl withoutHost{"http:evil.test", "http", std::nullopt};
    EXPECT_EQ(hostOfUrl(withoutHost), std::nullopt);
}

TEST(HostOfUrlTest, ParseLowerCasesTheScheme)
{
    auto parsed = parseUrl("HTTP://Evil.test/");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->scheme, "http");
    EXPECT_EQ(parsed->host, "Evil.test");
}

}  // namespace
}  // namespace zarvel::access
