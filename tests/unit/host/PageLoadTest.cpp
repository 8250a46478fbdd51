/*
 * Checks what the host evaluates in the page after a load and on later application events.
 * webViewDidFinishLoad sends one evaluation that opens with the launch URL when there is one,
 * otherwise with the session key, followed by the device info (with any Settings.plist contents on
 * a second line) and the current rotation. Later lifecycle, open-URL, terminate and memory-warning
 * calls reach the page, the plugins or the temporary folder, and lifecycle events reach the page
 * only after a load.
 */
#include "support/HostFixture.h"

#include "bridge/JsonText.h"

namespace zarvel {
namespace {

using testing::HostTest;
using testing::writeFile;
using testing::writePlist;

// The rotation statement for angle 0, which the load sends while the interface is upright.
const char* kRotationPortrait =
    "window.__defineGetter__('orientation',function(){ return 0; }); Zarvel.fireEvent('orientationchange', window);";

TEST_F(HostTest, PageLoadInjectsSessionKeyDeviceInfoAndOrientationInOneEvaluation)
{
    auto host = launch();
    device.recordedLog().lines.clear();
    host->webViewDidFinishLoad();

    // The view splits its single evaluation into statements, hence one evaluation but three
    // statements.
    ASSERT_EQ(view().evaluations.size(), 1u);
    const auto& statements = view().statements;
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[0], "Zarvel.sessionKey = \"" + host->sessionKey() + "\";");
    ASSERT_EQ(statements[1].rfind("DeviceInfo = ", 0), 0u);
    // Drops the 13-character 'DeviceInfo = ' prefix and the final ';' (13 + 1 = 14) to parse the
    // JSON object between them.
    auto info = Value::parse(statements[1].substr(13, statements[1].size() - 14));
    EXPECT_EQ(info, (Value{{"platform", "Zarvel Simulator"}, {"version", "1.0"}, {"uuid", "sim-0000"},
                           {"name", "Simulated Device"}, {"zar", "1.4.1"}}));
    EXPECT_EQ(statements[2], kRotationPortrait);
    EXPECT_EQ(log(), std::vector<std::string>{"Device initialization: " + statements[1]});
}

TEST_F(HostTest, SessionKeyIsASignedDecimalFixedPerHost)
{
    auto host = launch();
    const std::string key = host->sessionKey();
    EXPECT_FALSE(key.empty());
    // stol accepts a leading sign, so the key may be negative but must be a whole decimal number.
    EXPECT_NO_THROW(std::stol(key));
    host->webViewDidFinishLoad();
    host->webViewDidFinishLoad();
    // Each load adds three statements, so index 3 is the second load's key line and must match the
    // first.
    EXPECT_EQ(view().statements[0], view().statements[3]);
}

TEST_F(HostTest, SettingsListBecomesASecondLineOnlyWhenJsonCanCarryIt)
{
    writePlist(bundle.path() / "Settings.plist", Value{{"server", "https://api.example.com"}, {"retries", 3}});
    auto host = launch();
    host->webViewDidFinishLoad();
    const std::string& script = view().statements[1];
    auto lineBreak = script.find('\n');
    ASSERT_NE(lineBreak, std::string::npos);
    // 'window.Settings = ' is 18 characters, so the JSON starts at lineBreak + 19 and runs to just
    // before the trailing ';', a length of size - lineBreak - 19 - 1.
    EXPECT_EQ(script.substr(lineBreak + 1, 18), "window.Settings = ");
    EXPECT_EQ(Value::parse(script.substr(lineBreak + 19, script.size() - lineBreak - 20)),
              (Value{{"server", "https://api.example.com"}, {"retries", 3}}));

    // A date has no JSON form, so after the second load the device info statement, index 4 of six,
    // carries no Settings line.
    writeFile(bundle.path() / "Settings.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>when</key><date>2020-01-01T00:00:00Z</date>"
              "</dict></plist>");
    host->webViewDidFinishLoad();
    EXPECT_EQ(view().statements[4].find('\n'), std::string::npos);
}

TEST_F(HostTest, ConnectionTypeJoinsDeviceInfoWhenTheServiceIsMapped)
{
    writePlist(bundle.path() / "Zarvel.plist", Value{{"Plugins", {{"com.zarvel.connection", "ConnectionProbe"}}}});
    auto host = launch();
    host->webViewDidFinishLoad();
    EXPECT_EQ(host->deviceProperties()["connection"], (Value{{"type", "wifi"}}));

    auto probe = std::dynamic_pointer_cast<testing::ConnectionProbe>(host->getCommandInstance("com.zarvel.connection"));
    // With the probe's type cleared, the connection entry turns into an empty object without
    // another load, so the properties are rebuilt on each call.
    probe->type.reset();
    EXPECT_EQ(host->deviceProperties()["connection"], Value::object());
}

TEST_F(HostTest, LaunchURLReachesThePageAsEscapedInvokeString)
{
    struct Row {
        const char* url;
        const char* expectedStatement;
    } rows[] = {
        {"myapp://open?id=7&x=y", R"(var invokeString = "myapp://open?id=7&x=y";)"},
        {"myapp://\";alert(1);//\n</script>", R"(var invokeString = "myapp://\";alert(1);//\n\u003C/script>";)"},
    };
    for (const auto& row : rows) {
        auto host = launch({row.url});
        EXPECT_EQ(host->invokeString(), row.url);
        EXPECT_EQ(log().front(), std::string("tallowmere launchOptions = ") + row.url);
        host->webViewDidFinishLoad();
        EXPECT_EQ(view().statements.front(), row.expectedStatement);
        // Cleared so the next row's front() is its own launch line.
        device.recordedLog().lines.clear();
    }
    auto plain = launch();
    plain->webViewDidFinishLoad();
    EXPECT_EQ(view().statements.front().rfind("Zarvel.sessionKey", 0), 0u);
}

TEST_F(HostTest, OpenURLCallsThePageAndThePlugins)
{
    auto host = launch();
    auto echo = std::dynamic_pointer_cast<testing::EchoPlugin>(host->getCommandInstance("com.test.echo"));
    // An empty URL is rejected before anything is evaluated.
    EXPECT_FALSE(host->handleOpenURL(""));
    EXPECT_TRUE(view().evaluations.empty());

    EXPECT_TRUE(host->handleOpenURL("myapp://x?a='b'\"c\""));
    // Both quote kinds are backslash-escaped inside the double-quoted argument, the unescaped URL
    // reaches the plugins, and a URL opened this way does not set invokeString.
    EXPECT_EQ(view().statements.back(), R"(handleOpenURL("myapp://x?a=\'b\'\"c\"");)");
    EXPECT_EQ(echo->openedURLs, std::vector<std::string>{"myapp://x?a='b'\"c\""});
    EXPECT_FALSE(host->invokeString());
}

TEST_F(HostTest, LifecycleEventsFireDocumentEventsOnceAPageHasLoaded)
{
    auto host = launch();
    host->applicationDidBecomeActive();
    // Before any page load, becoming active evaluates nothing.
    EXPECT_TRUE(view().statements.empty());

    host->webViewDidFinishLoad();
    view().statements.clear();
    host->applicationWillResignActive();
    host->applicationDidEnterBackground();
    host->applicationWillEnterForeground();
    host->applicationDidBecomeActive();
    // Each application event maps to one document event, in call order: resign, pause, resume,
    // active.
    EXPECT_EQ(view().statements,
              (std::vector<std::string>{"Zarvel.fireDocumentEvent('resign');", "Zarvel.fireDocumentEvent('pause');",
                                        "Zarvel.fireDocumentEvent('resume');", "Zarvel.fireDocumentEvent('active');"}));
}

TEST_F(HostTest, TerminateEmptiesTheTemporaryFolderAndTellsThePlugins)
{
    auto host = launch();
    auto echo = std::dynamic_pointer_cast<testing::EchoPlugin>(host->getCommandInstance("com.test.echo"));
    const auto& temporary = host->folders().temporary;
    writeFile(temporary / "photo_001.jpg", "x");
    writeFile(temporary / "sub/deeper/file.txt", "x");
    writeFile(data.path() / "outside/keep.txt", "keep");
    // A directory link inside the temporary folder pointing outside it: emptying removes the link
    // while the target keeps its file.
    std::filesystem::create_directory_symlink(data.path() / "outside", temporary / "link");
    writeFile(host->folders().documents / "kept.txt", "x");

    host->applicationWillTerminate();

    EXPECT_EQ(log().back(), "applicationWillTerminate");
    EXPECT_TRUE(std::filesystem::is_directory(temporary));
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
    EXPECT_TRUE(std::filesystem::exists(data.path() / "outside/keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(host->folders().documents / "kept.txt"));
    EXPECT_EQ(echo->terminations, 1);
}

TEST_F(HostTest, MemoryWarningReachesThePlugins)
{
    auto host = launch();
    auto echo = std::dynamic_pointer_cast<testing::EchoPlugin>(host->getCommandInstance("com.test.echo"));
    host->applicationDidReceiveMemoryWarning();
    EXPECT_EQ(echo->memoryWarnings, 1);
}

}  // namespace
}  // namespace zarvel
