/*
 * Drives the host's launch path against a temporary bundle and checks what reaches the simulated
 * application, web view and log. Each HostTest case edits files under bundle.path() before calling
 * makeHost() or launch(), so Zarvel.plist, Info.plist and the www folder must be in place first.
 * The assertions then read the application's windows, the view's loaded URLs and switches, and
 * log(). One plain test pins the string-to-boolean reading that the settings rely on.
 */
#include "support/HostFixture.h"

#include "host/SettingsValues.h"

namespace zarvel {
namespace {

using testing::HostTest;
using testing::writeFile;
using testing::writePlist;

TEST_F(HostTest, LaunchWithoutSettingsFileWarnsAndMakesNoWindow)
{
    std::filesystem::remove(bundle.path() / "Zarvel.plist");
    auto host = makeHost();
    EXPECT_FALSE(host->didFinishLaunchingWithOptions({}));
    EXPECT_EQ(log(), std::vector<std::string>{"WARNING: Zarvel.plist is missing."});
    EXPECT_TRUE(application.windows.empty());
}

TEST_F(HostTest, LaunchWithoutPluginsKeyWarnsAndMakesNoWindow)
{
    // The file exists and parses but lacks Plugins, which stops launch as well; ExternalHosts
    // alone is not enough.
    writePlist(bundle.path() / "Zarvel.plist", Value{{"ExternalHosts", Value::array()}});
    auto host = makeHost();
    EXPECT_FALSE(host->didFinishLaunchingWithOptions({}));
    EXPECT_EQ(log(), std::vector<std::string>{
                         "WARNING: Plugins key in Zarvel.plist is missing! Zarvel will not work, you need to have this key."});
    EXPECT_TRUE(application.windows.empty());
}

TEST_F(HostTest, UnreadableSettingsFileCountsAsMissing)
{
    // Truncated XML fails to parse and gives the same warning as an absent file, not a separate
    // parse error.
    writeFile(bundle.path() / "Zarvel.plist", "<plist><dict><key>Plugins</key>");
    auto host = makeHost();
    EXPECT_FALSE(host->didFinishLaunchingWithOptions({}));
    EXPECT_EQ(log(), std::vector<std::string>{"WARNING: Zarvel.plist is missing."});
}

TEST_F(HostTest, LaunchRequestsTheStartPageInAVisibleWindow)
{
    auto host = launch();
    ASSERT_EQ(application.windows.size(), 1u);
    EXPECT_TRUE(application.windows[0]->visible);
    EXPECT_EQ(application.windows[0]->content, host->webView());
    ASSERT_EQ(view().loadedURLs.size(), 1u);
    // The expected URL is built from the canonical path, so the host must load the start page with
    // any symlinks in the bundle path resolved.
    auto expected = "file://" + std::filesystem::canonical(bundle.path() / "www/index.html").string();
    EXPECT_EQ(view().loadedURLs[0], expected);
    EXPECT_EQ(view().lastTimeout, std::chrono::seconds(20));
    EXPECT_EQ(view().delegate, host.get());
    // A normal file load leaves loadFromString false, and cookies are stored under the data folder
    // rather than the bundle.
    EXPECT_FALSE(host->loadFromString());
    EXPECT_EQ(application.cookieStorage, (data.path() / "data/cookies.sqlite").string());
}

TEST_F(HostTest, MissingStartPageShowsTheErrorAsAPage)
{
    // With the start page gone, launch still goes on but loads the error as inline HTML instead of
    // a URL, logs the same text, and sets loadFromString so the navigation policy can let that
    // page through.
    std::filesystem::remove(bundle.path() / "www/index.html");
    auto host = launch();
    EXPECT_TRUE(view().loadedURLs.empty());
    EXPECT_EQ(view().loadedHTML,
              std::vector<std::string>{"<html><body> ERROR: Start Page at 'www/index.html' was not found. </body></html>"});
    EXPECT_EQ(log().back(), "ERROR: Start Page at 'www/index.html' was not found.");
    EXPECT_TRUE(host->loadFromString());
}

TEST_F(HostTest, WithoutExternalHostsEveryWebURLIsRefused)
{
    // Plugins alone, with no ExternalHosts list, so every web scheme is refused even for a clicked
    // link while local file URLs still load.
    writePlist(bundle.path() / "Zarvel.plist", Value{{"Plugins", Value::object()}});
    auto host = launch();
    for (const char* url : {"http://example.com/", "https://example.com/", "ftp://example.com/", "ftps://example.com/"})
        EXPECT_FALSE(host->shouldStartLoad({url, platform::NavigationType::LinkClicked})) << url;
    EXPECT_TRUE(host->shouldStartLoad({"file:///x/index.html", platform::NavigationType::LinkClicked}));
}

TEST_F(HostTest, WebViewSwitchesFollowTheSettings)
{
    // The rows show that 1 reads as true, that 'no' leaves viewport scaling off, and that the
    // user-action switch is written only when its setting reads false, staying unset both when
    // absent and when 'YES'.
    struct Row {
        Value settings;
        bool scales, inlineMedia;
        std::optional<bool> userAction;
    } rows[] = {
        {Value::object(), false, false, std::nullopt},
        {{{"EnableViewportScale", true}, {"AllowInlineMediaPlayback", 1}}, true, true, std::nullopt},
        {{{"MediaPlaybackRequiresUserAction", false}}, false, false, false},
        {{{"MediaPlaybackRequiresUserAction", "YES"}, {"EnableViewportScale", "no"}}, false, false, std::nullopt},
    };
    for (auto& row : rows) {
        // Plugins is added to every row because launch stops without it.
        row.settings["Plugins"] = Value::object();
        writePlist(bundle.path() / "Zarvel.plist", row.settings);
        auto host = launch();
        EXPECT_EQ(view().settings.scalesPageToFit, row.scales) << row.settings;
        EXPECT_EQ(view().settings.allowsInlineMediaPlayback, row.inlineMedia) << row.settings;
        EXPECT_EQ(view().settings.mediaPlaybackRequiresUserAction, row.userAction) << row.settings;
    }
}

TEST(SettingsValuesTest, BooleanReading)
{
    // Booleans read as they are, nonzero numbers as true; the strings 'YES', 'yes', 'True', '  t',
    // '1' and '9x' read true, while '0', 'no', 'false', the empty string, null and an array read
    // false.
    struct Row {
        Value value;
        bool expected;
    } rows[] = {{true, true},   {false, false}, {1, true},      {0, false},     {2.5, true},   {"YES", true},
                {"yes", true},  {"True", true}, {"  t", true},  {"1", true},    {"9x", true},  {"0", false},
                {"no", false},  {"false", false}, {"", false},  {Value(), false}, {Value::array(), false}};
    for (const auto& row : rows)
        EXPECT_EQ(booleanReading(row.value), row.expected) << row.value;
    // The default is used only when the key is absent; a present 'NO' overrides a default of true.
    EXPECT_TRUE(boolSetting(Value::object(), "AutoHideSplashScreen", true));
    EXPECT_FALSE(boolSetting(Value{{"AutoHideSplashScreen", "NO"}}, "AutoHideSplashScreen", true));
}

TEST_F(HostTest, UnsupportedOrientationAtLaunchForcesTheFirstSupportedOne)
{
    // In the first row portrait (1) is not among the landscape names, so the status bar is forced
    // to the first listed, LandscapeLeft, which is 4; in the last both portrait names are
    // supported and the status bar stays at 1.
    struct Row {
        int device;
        int statusBar;
        Value supported;
        int expectedStatusBar;
        bool forced;
    } rows[] = {
        {1, 1, {"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"}, 4, true},
        {5, 1, {"UIInterfaceOrientationPortrait"}, 1, true},
        {0, 3, {"UIInterfaceOrientationLandscapeRight"}, 3, false},
        {2, 1, {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown"}, 1, false},
    };
    for (const auto& row : rows) {
        writePlist(bundle.path() / "Info.plist", Value{{"UISupportedInterfaceOrientations", row.supported}});
        device.deviceOrientation = row.device;
        application.statusBar = row.statusBar;
        // Cleared per row so log()[0] and log()[1] refer to this launch only.
        device.recordedLog().lines.clear();
        auto host = launch();
        EXPECT_EQ(application.statusBar, row.expectedStatusBar) << row.supported;
        if (row.forced) {
            ASSERT_GE(log().size(), 2u);
            EXPECT_EQ(log()[1], "ZarvelDelegate forcing status bar to: " + std::to_string(row.expectedStatusBar) +
                                    " from: " + std::to_string(row.device));
        } else {
            // rfind at position 0 tests a prefix, so this only requires that the first line does
            // not start with supportedOrientations.
            EXPECT_TRUE(log().empty() || log()[0].rfind("supportedOrientations", 0) != 0);
        }
    }
}

TEST_F(HostTest, EnableLocationStartsTheGeolocationService)
{
    writePlist(bundle.path() / "Zarvel.plist",
               Value{{"Plugins", {{"com.zarvel.geolocation", "LocationProbe"}}}, {"EnableLocation", true}});
    auto host = launch();
    auto probe = std::dynamic_pointer_cast<testing::LocationProbe>(host->getCommandInstance("com.zarvel.geolocation"));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->starts, 1);

    // EnableLocation is on but no geolocation plugin is mapped, and launch must still complete.
    writePlist(bundle.path() / "Zarvel.plist", Value{{"Plugins", Value::object()}, {"EnableLocation", true}});
    EXPECT_NO_FATAL_FAILURE(launch());
}

TEST_F(HostTest, PathForResourceLooksInTheWebFolderOnly)
{
    writeFile(bundle.path() / "www/img/logo.png", "png");
    writeFile(bundle.path() / "www/a/b/c.js", "js");
    writeFile(bundle.path() / "secret.txt", "no");
    // A link inside www pointing at a file outside it; the lookup must not return it.
    std::filesystem::create_symlink(bundle.path() / "secret.txt", bundle.path() / "www/link.txt");
    auto host = makeHost();
    auto www = bundle.path() / "www";
    // Only regular files inside www are returned; a missing file, a directory and paths climbing
    // out with .. all give nullopt.
    struct Row {
        const char* relative;
        std::optional<std::string> expected;
    } rows[] = {
        {"index.html", (www / "index.html").string()},
        {"img/logo.png", (www / "img/logo.png").string()},
        {"a/b/c.js", (www / "a/b/c.js").string()},
        {"missing.html", std::nullopt},
        {"img", std::nullopt},
        {"../secret.txt", std::nullopt},
        {"img/../../secret.txt", std::nullopt},
        {"link.txt", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(host->pathForResource(row.relative), row.expected) << row.relative;
}

}  // namespace
}  // namespace zarvel
