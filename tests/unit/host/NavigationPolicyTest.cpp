/*
 * Checks the host's navigation verdict for one request at a time after a normal launch with the
 * fixture's default settings. Each PolicyRow sets the OpenAllWhitelistURLsInWebView switch and
 * whether a document is already loaded, then compares the returned verdict, the URLs handed to the
 * simulated application, and the last log line. The remaining cases cover the bridge signal URL,
 * URLs that only plugins take, and the single pass given to the error page.
 */
#include "support/HostFixture.h"

#include "support/SimPage.h"

namespace zarvel {
namespace {

using platform::NavigationType;
using testing::HostTest;
using testing::writePlist;

struct PolicyRow {
    const char* name;
    const char* url;
    NavigationType type;
    // When true the view reports a loaded document before the request, which decides whether a
    // non-link navigation counts as the first load.
    bool hasDocument;
    bool openAll;
    bool allowed;
    std::vector<std::string> opened;  // URLs handed to the system
    const char* logLine;              // the last log line, or nullptr for none
};

class NavigationPolicyTest : public HostTest, public ::testing::WithParamInterface<PolicyRow> {};

TEST_P(NavigationPolicyTest, DecidesByTheFirstRowThatHolds)
{
    const auto& row = GetParam();
    // The rows rely on these defaults admitting the example.com hosts while refusing evil.test.
    Value settings = defaultSettings();
    if (row.openAll)
        settings["OpenAllWhitelistURLsInWebView"] = true;
    writePlist(bundle.path() / "Zarvel.plist", settings);
    auto host = launch();
    if (row.hasDocument)
        view().documentURL = "file:///app/www/index.html";
    // Cleared after launch so only lines logged by this decision are compared.
    device.recordedLog().lines.clear();

    EXPECT_EQ(host->shouldStartLoad({row.url, row.type}), row.allowed);
    EXPECT_EQ(application.openedURLs, row.opened);
    if (row.logLine)
        EXPECT_EQ(log().back(), row.logLine);
    else
        EXPECT_TRUE(log().empty()) << log().front();
}

// ScriptNavigationOpensTheSystem and FirstLoadStaysInWebView differ only in hasDocument: the same
// whitelisted non-link request is refused and handed to the system once a page exists, but loads
// in the view before anything has loaded, and the open-all switch keeps it in the view either way.
// A mailto URL is refused, handed to the system and logged as unhandled, while about:blank is
// refused with nothing opened.
INSTANTIATE_TEST_SUITE_P(
    Rows, NavigationPolicyTest,
    ::testing::Values(
        PolicyRow{"FileURL", "file:///app/www/page2.html", NavigationType::LinkClicked, true, false, true, {}, nullptr},
        PolicyRow{"RefusedHost", "https://evil.test/", NavigationType::LinkClicked, true, false, false, {},
                  "ERROR whitelist rejection: url='https://evil.test/'"},
        PolicyRow{"RefusedHostWhateverTheType", "http://evil.test/x", NavigationType::Other, false, true, false, {},
                  "ERROR whitelist rejection: url='http://evil.test/x'"},
        PolicyRow{"OpenAllInWebView", "https://api.example.com/", NavigationType::Other, true, true, true, {},
                  "OpenAllWhitelistURLsInWebView set: opening in webview"},
        PolicyRow{"ScriptNavigationOpensTheSystem", "https://api.example.com/", NavigationType::Other, true, false,
                  false, {"https://api.example.com/"}, nullptr},
        PolicyRow{"FirstLoadStaysInWebView", "https://api.example.com/", NavigationType::Other, false, false, true, {},
                  nullptr},
        PolicyRow{"LinkClickedStaysInWebView", "https://example.com/", NavigationType::LinkClicked, true, false, true,
                  {}, nullptr},
        PolicyRow{"Tel", "tel:+1555", NavigationType::LinkClicked, true, false, true, {}, nullptr},
        PolicyRow{"About", "about:blank", NavigationType::Other, true, false, false, {}, nullptr},
        PolicyRow{"UnhandledTheSystemCanOpen", "mailto:a@example.com", NavigationType::LinkClicked, true, false, false,
                  {"mailto:a@example.com"},
                  "ZarvelDelegate::shouldStartLoadWithRequest: Received Unhandled URL mailto:a@example.com"},
        PolicyRow{"UppercaseSchemeIsNotGoverned", "HTTPS://evil.test/", NavigationType::LinkClicked, true, false,
                  false, {}, "ZarvelDelegate::shouldStartLoadWithRequest: Received Unhandled URL HTTPS://evil.test/"}),
    [](const auto& info) { return info.param.name; });

TEST_F(HostTest, BridgeSignalFlushesTheQueueAndKeepsThePage)
{
    auto host = launch();
    testing::SimPage page(view());
    page.queue(testing::commandText("com.test.echo", "echo", Value::parse(R"(["C1",7])")));
    EXPECT_FALSE(host->shouldStartLoad({"zar://ready/1", NavigationType::Other}));
    ASSERT_EQ(page.scripts.size(), 1u);
    EXPECT_EQ(page.scripts[0], PluginResult::resultWithStatus(CommandStatus::Ok, Value::parse("[7]"))
                                   .toSuccessCallbackString("C1"));
    EXPECT_FALSE(page.flushing);
}

TEST_F(HostTest, UnhandledURLTheSystemCannotOpenGoesToThePlugins)
{
    auto host = launch();
    auto echo = std::dynamic_pointer_cast<testing::EchoPlugin>(host->getCommandInstance("com.test.echo"));
    // The simulated application cannot open sms:, so the URL goes to the plugins, here the echo
    // plugin, instead of the system, and the load is refused.
    EXPECT_FALSE(host->shouldStartLoad({"sms:+1555", NavigationType::LinkClicked}));
    EXPECT_TRUE(application.openedURLs.empty());
    EXPECT_EQ(echo->openedURLs, std::vector<std::string>{"sms:+1555"});
}

TEST_F(HostTest, ErrorPageLetsExactlyOneNonWebNavigationThrough)
{
    std::filesystem::remove(bundle.path() / "www/index.html");
    auto host = launch();
    // The error page gets a single pass: the first non-web load is allowed and clears
    // loadFromString, so a repeat is refused.
    EXPECT_TRUE(host->shouldStartLoad({"about:blank", NavigationType::Other}));
    EXPECT_FALSE(host->loadFromString());
    EXPECT_FALSE(host->shouldStartLoad({"about:blank", NavigationType::Other}));
}

}  // namespace
}  // namespace zarvel
