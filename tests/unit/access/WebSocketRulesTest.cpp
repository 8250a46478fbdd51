#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>

#include "access/WebSocketRules.h"

namespace zarvel::access {
namespace {

using Entries = std::optional<std::vector<std::string>>;

// Applies a rule list as WebKit's content blocker does to one URL: the last matching rule
// decides; "block" blocks, "ignore-previous-rules" undoes the blocks before it. The
// url-filter language is a subset of ECMAScript regular expressions, searched in the URL.
bool webSocketAllowed(const std::string& json, const std::string& url)
{
    bool blocked = false;
    for (const auto& rule : nlohmann::json::parse(json)) {
        EXPECT_TRUE(rule["trigger"]["url-filter-is-case-sensitive"].get<bool>());
        std::regex filter(rule["trigger"]["url-filter"].get<std::string>(), std::regex::ECMAScript);
        if (!std::regex_search(url, filter))
            continue;
        blocked = rule["action"]["type"] == "block";
    }
    return !blocked;
}

TEST(WebSocketRulesTest, WebSocketsReachExactlyTheHostsTheWhitelistAllows)
{
    struct Case {
        Entries entries;
        std::string url;
        bool allowed;
    };
    const Case cases[] = {
        {Entries{{"127.0.0.1"}}, "ws://127.0.0.1/", true},
        {Entries{{"127.0.0.1"}}, "wss://127.0.0.1:8443/socket?x=1", true},
        {Entries{{"127.0.0.1"}}, "ws://user:secret@127.0.0.1/", true},
        {Entries{{"127.0.0.1"}}, "ws://127.0.0.2/", false},
        {Entries{{"127.0.0.1"}}, "ws://127.0.0.10/", false},
        {Entries{{"127.0.0.1"}}, "ws://127.0.0.1:80@127.0.0.2/", false},
        {Entries{{"127.0.0.1"}}, "ws://127.0.0.2/127.0.0.1/", false},
        {Entries{{"*.example.com"}}, "ws://example.com/", true},
        {Entries{{"*.example.com"}}, "ws://a.b.example.com:9000/", true},
        {Entries{{"*.example.com"}}, "ws://example.com.evil.test/", false},
        {Entries{{"*.example.com"}}, "ws://notexample.com/", false},
        {Entries{{"*.example.com"}}, "ws://example.com:1@evil.test/", false},
        {Entries{{"example.*"}}, "ws://example.museum/", true},
        {Entries{{"example.*"}}, "ws://example.de/", true},
        {Entries{{"example.*"}}, "ws://example.co.uk/", false},
        {Entries{{"10.0.0.*"}}, "ws://10.0.0.99/", true},
        {Entries{{"10.0.0.*"}}, "ws://10.0.1.1/", false},
        {Entries{{"10.0.0.*"}}, "ws://10.0.0.evil.test/", false},
        // A trailing wildcard must not run into the user info, port or path.
        {Entries{{"foo*"}}, "ws://foobar.test/", true},
        {Entries{{"foo*"}}, "ws://foo:1@evil.test/", false},
        {Entries{{"foo*"}}, "ws://evil.test/foo/", false},
        {Entries{{"Example.com"}}, "ws://example.com/", false},  // case-sensitive, as the whitelist
        {Entries{std::vector<std::string>{}}, "ws://127.0.0.1/", false},
        {std::nullopt, "ws://127.0.0.1/", false},
        // Only WebSockets are blocked; the extension judges everything else.
        {Entries{std::vector<std::string>{}}, "http://127.0.0.2/", true},
    };
    for (const auto& c : cases) {
        auto rules = webSocketRules(c.entries);
        ASSERT_TRUE(rules.json) << c.url;
        EXPECT_EQ(webSocketAllowed(*rules.json, c.url), c.allowed) << c.url;
    }
}

TEST(WebSocketRulesTest, ALoneWildcardNeedsNoRules)
{
    EXPECT_FALSE(webSocketRules(Entries{{"api.example.com", "*"}}).json);
}

TEST(WebSocketRulesTest, EntriesThatAreNotHostPatternsStayBlockedAndAreNamed)
{
    auto rules = webSocketRules(Entries{{"a|b", "127.0.0.1", "[::1]"}});
    EXPECT_EQ(rules.untranslated, (std::vector<std::string>{"a|b", "[::1]"}));
    ASSERT_TRUE(rules.json);
    EXPECT_FALSE(webSocketAllowed(*rules.json, "ws://a/"));
    EXPECT_TRUE(webSocketAllowed(*rules.json, "ws://127.0.0.1/"));
}

TEST(WebSocketRulesTest, TheDomainAlternativeBecomesOneFilterPerName)
{
    auto filters = webSocketUrlFilters("example\\.(com|[a-z][a-z])", false);
    ASSERT_TRUE(filters);
    EXPECT_EQ(*filters, (std::vector<std::string>{"^wss?://([^/@]*@)?example\\.com(:[0-9]+)?/",
                                                   "^wss?://([^/@]*@)?example\\.[a-z][a-z](:[0-9]+)?/"}));
}

}  // namespace
}  // namespace zarvel::access
