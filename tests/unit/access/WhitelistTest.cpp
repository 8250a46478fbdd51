#include <gtest/gtest.h>

#include "access/ZVWhitelist.h"
#include "platform/sim/RecordingLog.h"

namespace zarvel::access {
namespace {

using platform::sim::RecordingLog;
using Entries = std::vector<std::string>;

const std::string kTopLevelDomains =
    "(aero|asia|arpa|biz|cat|com|coop|edu|gov|info|int|jobs|mil|mobi|museum|name|net|org|pro|tel|travel|xxx|[a-z][a-z])";

TEST(WhitelistTest, EntriesBecomeTheDocumentedPatterns)
{
    struct Case {
        std::string entry;
        std::string pattern;
    };
    const Case cases[] = {
        {"example.com", "example\\.com"},
        {"*.example.com", "(\\s{0}|.*\\.)example\\.com"},
        {"example.*", "example\\." + kTopLevelDomains},
        {"*.example.*", "(\\s{0}|.*\\.)example\\." + kTopLevelDomains},
        {"192.168.1.*", "192\\.168\\.1\\..*"},
        {"*example.com", ".*example\\.com"},
        {"10.*", "10\\." + kTopLevelDomains},  // two pieces: not an address
    };
    for (const auto& c : cases) {
        auto expansion = ZVWhitelist::processWhitelist({c.entry});
        ASSERT_EQ(expansion.patterns.size(), 1u) << c.entry;
        EXPECT_EQ(expansion.patterns[0], c.pattern) << c.entry;
        EXPECT_FALSE(expansion.allowAll);
    }
}

TEST(WhitelistTest, LoneWildcardAllowsAllAndEndsTheList)
{
    auto expansion = ZVWhitelist::processWhitelist({"api.example.com", "*", "other.test"});
    EXPECT_TRUE(expansion.allowAll);
    EXPECT_EQ(expansion.patterns, Entries{"api\\.example\\.com"});

    RecordingLog log;
    ZVWhitelist whitelist(Entries{"api.example.com", "*"}, log);
    for (const char* url : {"http://evil.test/", "https://anything.example.org:8443/x", "ftp://files.test/",
                            "ftps://files.test/", "http://[::1]/"})
        EXPECT_TRUE(whitelist.URLIsAllowed(url)) << url;
    EXPECT_TRUE(log.lines.empty());
}

TEST(WhitelistTest, IsIPv4AddressWantsFourPiecesOfStarsOrBytes)
{
    for (const char* yes : {"10.0.0.*", "*.*.*.*", "192.168.1.7", "0.0.0.0", "255.255.255.255", "010.0.0.1"})
        EXPECT_TRUE(ZVWhitelist::isIPv4Address(yes)) << yes;
    for (const char* no : {"10.0.0", "256.1.1.1", "1.2.3.4.5", "a.b.c.d", "1.2.3.", "1..2.3", "1.2.3.-1", "1.2.3.+1",
                           "1.2.3.4x", "", "*"})
        EXPECT_FALSE(ZVWhitelist::isIPv4Address(no)) << no;
}

TEST(WhitelistTest, SchemeIsAllowedKnowsExactlyTheFourLowerCaseSchemes)
{
    for (const char* yes : {"http", "https", "ftp", "ftps"})
        EXPECT_TRUE(ZVWhitelist::schemeIsAllowed(yes)) << yes;
    for (const char* no : {"HTTP", "Https", "file", "zar", "ws", "wss", "data", "", "httpx"})
        EXPECT_FALSE(ZVWhitelist::schemeIsAllowed(no)) << no;
}

struct Verdict {
    Entries entries;
    std::string url;
    bool allowed;
};

void expectVerdicts(const std::vector<Verdict>& verdicts)
{
    for (const auto& v : verdicts) {
        RecordingLog log;
        ZVWhitelist whitelist(v.entries, log);
        EXPECT_EQ(whitelist.URLIsAllowed(v.url), v.allowed) << v.url << " against " << v.entries.front();
    }
}

TEST(WhitelistTest, HostsAreMatchedWholeCaseSensitivelyAndByHostAlone)
{
    expectVerdicts({
        {{"*.example.com"}, "http://example.com/", true},
        {{"*.example.com"}, "https://api.example.com/", true},
        {{"*.example.com"}, "https://a.b.example.com/x?y#z", true},
        {{"*.example.com"}, "https://example.com.evil.test/", false},
        {{"*.example.com"}, "https://notexample.com/", false},
        {{"example.*"}, "http://example.museum/", true},
        {{"example.*"}, "http://example.de/", true},
        {{"example.*"}, "http://example.co.uk/", false},
        {{"*.example.*"}, "http://api.example.org/", true},
        {{"*example.com"}, "http://myexample.com/", true},
        {{"*example.com"}, "http://example.com/", true},
        {{"10.0.0.*"}, "http://10.0.0.99/", true},
        {{"10.0.0.*"}, "http://10.0.1.1/", false},
        {{"192.168.1.*"}, "http://192.168.1.7:8080/", true},
        {{"example.com"}, "http://example.com:8080/path", true},
        {{"example.com"}, "http://EXAMPLE.COM/", false},
        {{"example.com"}, "http://example.com.evil.test/", false},
        {{"example.com"}, "http://www.example.com/", false},
        {{"api.example.com"}, "http://api.example.com/", true},
        {{"api.example.com"}, "http://apiXexample.com/", false},  // the dot is escaped
    });
}

TEST(WhitelistTest, FirstMatchingEntryWinsAndLaterEntriesStillCount)
{
    expectVerdicts({
        {{"one.test", "two.test", "three.test"}, "http://three.test/", true},
        {{"one.test", "two.test", "three.test"}, "http://four.test/", false},
    });
}

TEST(WhitelistTest, AddressEntriesMatchAddressesOnly)
{
    // "10.0.0.*" becomes 10\.0\.0\..* which would also take the host name
    // 10.0.0.evil.test: a name anyone can point anywhere.
    expectVerdicts({
        {{"10.0.0.*"}, "http://10.0.0.evil.test/", false},
        {{"*.*.*.*"}, "http://a.b.c.evil.test/", false},
        {{"*.*.*.*"}, "http://203.0.113.9/", true},
        {{"127.0.0.1"}, "http://127.0.0.1/", true},
    });
}

TEST(WhitelistTest, EmptyListRefusesEverythingAndLogsEachRefusal)
{
    RecordingLog log;
    ZVWhitelist whitelist(Entries{}, log);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(whitelist.URLIsAllowed("http://example.com/a"));
    EXPECT_FALSE(whitelist.URLIsAllowed("http://example.com/a"));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ERROR whitelist rejection: url='http://example.com/a'",
                                                   "ERROR whitelist rejection: url='http://example.com/a'"}));
}

TEST(WhitelistTest, MissingListIsLoggedAtConstructionAndOnEveryQuestion)
{
    const std::string notInitialized =
        "ERROR: ZVWhitelist was not initialized properly, all urls will be disallowed.";
    RecordingLog log;
    ZVWhitelist whitelist(std::nullopt, log);
    EXPECT_EQ(log.lines, std::vector<std::string>{notInitialized});
    EXPECT_FALSE(whitelist.expandedWhitelist().has_value());
    EXPECT_FALSE(whitelist.URLIsAllowed("http://example.com/"));
    EXPECT_FALSE(whitelist.URLIsAllowed(platform::ParsedUrl{"http://example.com/", "http", "example.com"}));
    EXPECT_EQ(log.lines, (std::vector<std::string>{notInitialized, notInitialized, notInitialized}));
}

TEST(WhitelistTest, InvalidPatternMatchesNothingAndIsLoggedOnce)
{
    RecordingLog log;
    ZVWhitelist whitelist(Entries{"bad(host", "good.test"}, log);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("'bad(host'"), std::string::npos) << log.lines[0];
    EXPECT_EQ(whitelist.expandedWhitelist()->size(), 2u);
    EXPECT_FALSE(whitelist.URLIsAllowed("http://bad(host/"));
    EXPECT_TRUE(whitelist.URLIsAllowed("http://good.test/"));
    EXPECT_EQ(log.lines.size(), 2u);  // only the rejection, not the pattern again
}

TEST(WhitelistTest, AccessorsShowTheListAsWrittenAndAsExpanded)
{
    RecordingLog log;
    ZVWhitelist whitelist(Entries{"*.example.com", "*", "late.test"}, log);
    EXPECT_EQ(*whitelist.whitelist(), (Entries{"*.example.com", "*", "late.test"}));
    EXPECT_EQ(*whitelist.expandedWhitelist(), Entries{"(\\s{0}|.*\\.)example\\.com"});
    EXPECT_TRUE(whitelist.allowAll());
}

TEST(WhitelistTest, ErrorStringQuotesTheUrl)
{
    EXPECT_EQ(ZVWhitelist::errorStringForURL("https://evil.test/a?b=c"),
              "ERROR whitelist rejection: url='https://evil.test/a?b=c'");
}

}  // namespace
}  // namespace zarvel::access
