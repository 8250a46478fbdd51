/*
 * Tests ZVViewController as an embeddable host on the simulated device. The embedder supplies a
 * controller view, a bundle, app folders and a plugin factory through ControllerEnvironment; there
 * is no window. HostTest provides the device, application, bundle, data folder and factory.
 * makeController builds a controller with freshly created folders, and view() loads it, placing
 * its web view inside controllerView. The tests follow commands from the page to the controller's
 * own plugins, along both the navigation path and the post path. They also cover lifecycle
 * notifications, splash handling, missing settings, and two controllers kept apart on separate
 * devices.
 */
#include "support/HostFixture.h"

#include "access/ZVURLProtocol.h"
#include "bridge/Format.h"
#include "bridge/JsonText.h"
#include "host/ZVViewController.h"
#include "platform/sim/SimControllerView.h"
#include "support/SimPage.h"

namespace zarvel {
namespace {

using platform::NavigationType;
using testing::writeFile;
using testing::writePlist;

// An embedded host on the simulated device: its own view, its own bundle and folders.
class EmbeddedTest : public testing::HostTest {
protected:
    std::unique_ptr<ZVViewController> makeController()
    {
        // The folders are derived from the app id under the test's data folder. create() makes
        // them before the controller is handed them.
        auto folders = platform::AppFolders::forApp("com.example.test", data.path());
        folders.create();
        return std::make_unique<ZVViewController>(
            ControllerEnvironment{device, application, controllerView, Bundle(bundle.path()), folders, factory});
    }

    std::unique_ptr<ZVViewController> loaded()
    {
        // view() is what loads the controller. Callers get a controller whose web view already
        // exists.
        auto controller = makeController();
        controller->view();
        return controller;
    }

    // The newest web view created by the application. This is valid only after some view() has
    // made one.
    platform::sim::SimWebView& page() { return *application.webViews.back(); }

    platform::sim::SimControllerView controllerView;
};

TEST_F(EmbeddedTest, EmbedderChoosesWebFolderAndStartPageBeforeTheViewLoads)
{
    writeFile(bundle.path() / "app/other.html", "<html></html>");
    writeFile(bundle.path() / "app/img/logo.png", "png");
    auto controller = makeController();
    // The web folder and start page are set before view(). The first load uses them:
    // app/other.html is loaded, not www/index.html.
    controller->setWwwFolderName("app");
    controller->setStartPage("other.html");
    controller->view();

    ASSERT_EQ(page().loadedURLs.size(), 1u);
    EXPECT_EQ(page().loadedURLs[0], "file://" + (bundle.path() / "app/other.html").string());
    // The load was given a 20 second timeout.
    EXPECT_EQ(page().lastTimeout, std::chrono::seconds(20));
    // pathForResource looks only in the chosen folder. index.html, which that folder lacks, gives
    // nullopt.
    EXPECT_EQ(controller->pathForResource("img/logo.png"), (bundle.path() / "app/img/logo.png").string());
    EXPECT_EQ(controller->pathForResource("index.html"), std::nullopt);
    // The web view sits in the controller's view; there is no window.
    EXPECT_EQ(controllerView.webViews, std::vector<std::shared_ptr<platform::BrowserView>>{application.webViews[0]});
    EXPECT_TRUE(application.windows.empty());
}

TEST_F(EmbeddedTest, MissingStartPageNamesTheInstanceFolderAndLoadsTheErrorText)
{
    struct Row {
        const char* folder;
        const char* startPage;
        const char* error;
    } rows[] = {
        {"www", "missing.html", "ERROR: Start Page at 'www/missing.html' was not found."},
        {"app", "index.html", "ERROR: Start Page at 'app/index.html' was not found."},
        // A start page with a scheme is still a file name of the web folder.
        {"www", "https://example.com/", "ERROR: Start Page at 'www/https://example.com/' was not found."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        // The log is cleared for each row, so it holds only that row's error line.
        device.recordedLog().lines.clear();
        auto controller = makeController();
        controller->setWwwFolderName(row.folder);
        controller->setStartPage(row.startPage);
        controller->view();
        // The error quotes the folder and start page exactly as set. A start page with a scheme is
        // still looked up as a file.
        EXPECT_EQ(log(), std::vector<std::string>{row.error});
        EXPECT_TRUE(page().loadedURLs.empty());
        // Nothing is loaded by URL. The error text, wrapped in a minimal HTML body, is loaded as
        // HTML instead, and loadFromString then reports true.
        EXPECT_EQ(page().loadedHTML,
                  std::vector<std::string>{std::string("<html><body> ") + row.error + " </body></html>"});
        EXPECT_TRUE(controller->loadFromString());
    }
}

TEST_F(EmbeddedTest, SessionKeyIsKeptWhenTheEmbedderSetsOneAndMadeAtViewLoadOtherwise)
{
    auto given = makeController();
    // A key set before view() is kept, and after the load finishes it is handed to the page as
    // Zarvel.sessionKey.
    given->setSessionKey("embedder-key");
    given->view();
    given->webViewDidFinishLoad();
    EXPECT_EQ(page().statements[0], "Zarvel.sessionKey = \"embedder-key\";");

    auto made = makeController();
    // Without an embedder key there is none until view(). view() then makes one that std::stol can
    // read as a number.
    EXPECT_EQ(made->sessionKey(), std::nullopt);
    made->view();
    ASSERT_TRUE(made->sessionKey());
    EXPECT_NO_THROW(std::stol(*made->sessionKey()));
}

TEST_F(EmbeddedTest, SplashAppearsOnlyWhenTheEmbedderAsksAndIsLaidOverTheViewByItsParent)
{
    for (bool useSplash : {false, true}) {
        SCOPED_TRACE(useSplash);
        controllerView.splashViews.clear();
        auto controller = makeController();
        // Each pass builds a new controller and rotates the device before asking, through
        // HostServices, for the splash to be shown.
        controller->setUseSplashScreen(useSplash);
        controller->view();
        device.rotate(1);
        // What the splash screen service's show asks of its host.
        HostServices& services = *controller;
        services.setSplashHidden(false);

        EXPECT_TRUE(application.windows.empty());
        // A splash view is added to the controller view only when the embedder enabled it. Nothing
        // is ever added as a window.
        ASSERT_EQ(controllerView.splashViews.size(), useSplash ? 1u : 0u);
        if (useSplash) {
            EXPECT_TRUE(controllerView.splashViews[0]->pictureShown);
            // Finishing the page load hides the splash, and asking again shows it once more.
            controller->webViewDidFinishLoad();
            EXPECT_TRUE(controllerView.splashViews[0]->hidden);
            services.setSplashHidden(false);
            EXPECT_FALSE(controllerView.splashViews[0]->hidden);
        }
    }
}

TEST_F(EmbeddedTest, LeavesCookiesAndTheProcessRequestFilterAlone)
{
    auto controller = loaded();
    // An embedded controller sets no cookie storage and does not register the process-wide
    // ZVURLProtocol.
    EXPECT_EQ(application.cookieStorage, std::nullopt);
    EXPECT_FALSE(access::ZVURLProtocol::isRegistered());
}

TEST_F(EmbeddedTest, UnmappedCommandLogsNotFoundAndFailedPluginJson)
{
    auto controller = loaded();
    testing::SimPage sim(page());
    std::string text = testing::commandText("com.test.nowhere", "echo", Value::parse(R"(["C1"])"));
    sim.queue(text);
    device.recordedLog().lines.clear();
    EXPECT_FALSE(controller->shouldStartLoad({"zar://ready", NavigationType::Other}));
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[0].rfind("ERROR: Plugin 'com.test.nowhere' not found", 0), 0u) << log()[0];
    // The second log line repeats the exact command text that could not run.
    EXPECT_EQ(log()[1], "FAILED pluginJSON = " + text);
}

TEST_F(EmbeddedTest, CommandsReachThisControllersOwnPlugins)
{
    auto controller = loaded();
    testing::SimPage sim(page());
    sim.queue(testing::commandText("com.test.echo", "echo", Value::parse(R"(["C1",7])")));
    controller->shouldStartLoad({"zar://ready", NavigationType::Other});
    ASSERT_EQ(sim.scripts.size(), 1u);
    // The echo plugin answers callback C1 with the arguments after the callback id, here [7].
    EXPECT_EQ(sim.scripts[0],
              PluginResult::resultWithStatus(CommandStatus::Ok, Value::parse("[7]")).toSuccessCallbackString("C1"));
    // The plugin's controller and command delegate are this controller, as is the controller's own
    // command delegate.
    auto echo = controller->getCommandInstance("com.test.echo");
    EXPECT_EQ(echo->viewController().get(), controller.get());
    EXPECT_EQ(echo->commandDelegate(), controller.get());
    EXPECT_EQ(controller->commandDelegate(), controller.get());
}

// The page's promise for a post, as the page library sees it settle.
class RecordedReply : public platform::PostReply {
public:
    // Writes the reply text, or "failed: " and the message, into an optional the test owns. That
    // optional must outlive the reply object.
    explicit RecordedReply(std::optional<std::string>& replied) : replied_(replied) {}
    void reply(std::string text) override { replied_ = std::move(text); }
    void fail(std::string message) override { replied_ = "failed: " + message; }

private:
    std::optional<std::string>& replied_;
};

TEST_F(EmbeddedTest, PostedQueuesRunOnThisControllersPluginsAndAreAnsweredInTheReply)
{
    auto controller = loaded();
    platform::PagePostReceiver* receiver = page().postReceiver;
    ASSERT_NE(receiver, nullptr) << "the embedded page is offered the post path";

    // One command a line, as the page library posts them (the list form, or the object form).
    const std::string unmapped = R"(["com.test.nowhere","echo",["C0"],null])";
    // Two commands, one per line: an unmapped one in list form, then an echo built by commandText.
    const std::string queue =
        unmapped + "\n" + testing::commandText("com.test.echo", "echo", Value::parse(R"(["C1",7])"));
    std::optional<std::string> replied;
    device.recordedLog().lines.clear();
    receiver->pageDidPost({"P1", queue}, std::make_unique<RecordedReply>(replied));

    ASSERT_TRUE(replied);
    // Compared as parsed JSON, so spacing and key order do not matter. The echo's answer for C1
    // carries [7].
    EXPECT_EQ(Value::parse(*replied), Value::parse(R"([0,null,["C1",1,1,0,[7]]])"));
    // The embeddable host logs what it could not run, whichever way the queue came.
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[0].rfind("ERROR: Plugin 'com.test.nowhere' not found", 0), 0u) << log()[0];
    EXPECT_EQ(log()[1], "FAILED pluginJSON = " + unmapped);

    controller.reset();
    // Destroying the controller clears the page's post receiver, so later posts go nowhere.
    EXPECT_EQ(page().postReceiver, nullptr) << "a view that outlives its controller posts to nothing";
}

TEST_F(EmbeddedTest, EnableLocationStartsTheControllersOwnLocationPlugin)
{
    // The geolocation service is mapped to LocationProbe and EnableLocation is on. Loading the
    // view starts the probe exactly once.
    writePlist(bundle.path() / "Zarvel.plist",
               Value{{"Plugins", {{"com.zarvel.geolocation", "LocationProbe"}}}, {"EnableLocation", true}});
    auto controller = loaded();
    auto probe =
        std::dynamic_pointer_cast<testing::LocationProbe>(controller->getCommandInstance("com.zarvel.geolocation"));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->starts, 1);
}

TEST_F(EmbeddedTest, ApplicationNotificationsGiveThePageItsLifecycleEvents)
{
    auto controller = loaded();
    // Before the first page has loaded there is no page library to hear them.
    device.notifications().post(notification::kWillResignActive);
    EXPECT_TRUE(page().statements.empty());
    controller->webViewDidFinishLoad();

    struct Row {
        const char* notification;
        const char* script;
    } rows[] = {
        {notification::kWillResignActive, "Zarvel.fireDocumentEvent('resign');"},
        {platform::notification::kDidEnterBackground, "Zarvel.fireDocumentEvent('pause');"},
        {platform::notification::kWillEnterForeground, "Zarvel.fireDocumentEvent('resume');"},
        {notification::kDidBecomeActive, "Zarvel.fireDocumentEvent('active');"},
    };
    for (const auto& row : rows) {
        device.notifications().post(row.notification);
        EXPECT_EQ(page().statements.back(), row.script);
    }

    // The controller is not the application's delegate: a URL reaches plugins only.
    size_t before = page().statements.size();
    // An open URL notification adds no statement to the page.
    device.notifications().post(platform::notification::kHandleOpenURL, std::string("myapp://x"));
    EXPECT_EQ(page().statements.size(), before);

    // The file sits in a subfolder of temporary. After terminate the temporary folder itself stays
    // but is empty, and one log line is written.
    writeFile(controller->folders().temporary / "a/b.txt", "x");
    device.recordedLog().lines.clear();
    device.notifications().post(platform::notification::kWillTerminate);
    EXPECT_EQ(log(), std::vector<std::string>{"applicationWillTerminate"});
    EXPECT_TRUE(std::filesystem::is_empty(controller->folders().temporary));

    // Once the controller is destroyed, notifications no longer reach the page.
    controller.reset();
    device.notifications().post(notification::kDidBecomeActive);
    EXPECT_EQ(page().statements.size(), before);
}

TEST_F(EmbeddedTest, PageLoadInjectsAsTheApplicationHostAndPushesTheOrientation)
{
    auto controller = loaded();
    device.recordedLog().lines.clear();
    controller->webViewDidFinishLoad();
    // Finishing the load evaluates one script and writes three statements. The second is
    // DeviceInfo, and it is also logged after "Device initialization: ".
    ASSERT_EQ(page().evaluations.size(), 1u);
    ASSERT_EQ(page().statements.size(), 3u);
    EXPECT_EQ(page().statements[1].rfind("DeviceInfo = ", 0), 0u);
    EXPECT_EQ(log(), std::vector<std::string>{"Device initialization: " + page().statements[1]});
    // The third statement fixes window.orientation at the device's current orientation, 0 here,
    // and fires orientationchange.
    EXPECT_EQ(page().statements[2],
              "window.__defineGetter__('orientation',function(){ return 0; }); "
              "Zarvel.fireEvent('orientationchange', window);");
}

TEST_F(EmbeddedTest, UnhandledURLIsLoggedUnderTheEmbeddedName)
{
    auto controller = loaded();
    device.recordedLog().lines.clear();
    // The mailto link is declined, logged under the ZVAppDelegate name, and handed to the
    // application to open.
    EXPECT_FALSE(controller->shouldStartLoad({"mailto:a@example.com", NavigationType::LinkClicked}));
    EXPECT_EQ(log(), std::vector<std::string>{
                         "ZVAppDelegate::shouldStartLoadWithRequest: Received Unhandled URL mailto:a@example.com"});
    EXPECT_EQ(application.openedURLs, std::vector<std::string>{"mailto:a@example.com"});
}

TEST_F(EmbeddedTest, MissingSettingsLeaveTheControllerWithoutWebViewRegistryOrWhitelist)
{
    // Two bad settings cases: no Zarvel.plist at all, and one with hosts but no Plugins key. Each
    // gives one warning, makes no web view, and leaves the registry and whitelist null.
    struct Row {
        Value settings;  // null: no settings file
        const char* warning;
    } rows[] = {
        {Value(), "WARNING: Zarvel.plist is missing."},
        {Value{{"ExternalHosts", {"*.example.com"}}},
         "WARNING: Plugins key in Zarvel.plist is missing! Zarvel will not work, you need to have this key."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.warning);
        // The file is always removed first, then written only for a non-null settings value.
        std::filesystem::remove(bundle.path() / "Zarvel.plist");
        if (!row.settings.is_null())
            writePlist(bundle.path() / "Zarvel.plist", row.settings);
        // The web views are cleared so the empty check applies to this row alone.
        application.webViews.clear();
        device.recordedLog().lines.clear();
        auto controller = loaded();
        EXPECT_EQ(log(), std::vector<std::string>{row.warning});
        EXPECT_TRUE(application.webViews.empty());
        EXPECT_EQ(controller->registry(), nullptr);
        EXPECT_EQ(controller->whitelist(), nullptr);
    }
}

// Two controllers in one process, each on its own device as the embedding library makes
// them: plugins, whitelist and folders stay apart.
TEST_F(EmbeddedTest, TwoControllersKeepTheirPluginsWhitelistAndFoldersApart)
{
    testing::TempFolder otherBundle, otherData;
    // The second controller gets its own bundle, data folder, device and controller view. Its
    // settings map the echo plugin and allow only other.example.org.
    writePlist(otherBundle.path() / "Info.plist", Value{{"CFBundleIdentifier", "com.example.other"}});
    writePlist(otherBundle.path() / "Zarvel.plist",
               Value{{"Plugins", {{"com.test.echo", "EchoPlugin"}}}, {"ExternalHosts", {"other.example.org"}}});
    writeFile(otherBundle.path() / "www/index.html", "<html></html>");
    platform::sim::SimDevice otherDevice;
    platform::sim::SimControllerView otherView;
    auto otherFolders = platform::AppFolders::forApp("com.example.other", otherData.path());
    otherFolders.create();
    ZVViewController other(
        ControllerEnvironment{otherDevice, application, otherView, Bundle(otherBundle.path()), otherFolders, factory});
    other.view();
    auto first = loaded();

    // Each controller makes its own plugin instance for the same service name.
    EXPECT_NE(first->getCommandInstance("com.test.echo"), other.getCommandInstance("com.test.echo"));
    struct Row {
        const char* url;
        bool allowedInFirst;
        bool allowedInOther;
    } rows[] = {
        {"https://api.example.com/", true, false},
        {"https://other.example.org/", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        // Each controller's whitelist decides alone. The first accepts api.example.com but not
        // other.example.org, and the second the reverse.
        EXPECT_EQ(first->shouldStartLoad({row.url, NavigationType::LinkClicked}), row.allowedInFirst);
        EXPECT_EQ(other.shouldStartLoad({row.url, NavigationType::LinkClicked}), row.allowedInOther);
    }
    EXPECT_NE(first->folders().documents, other.folders().documents);
    // Each device's bundleWww points at the www folder of the bundle its controller was built
    // from.
    EXPECT_EQ(device.folders().bundleWww, bundle.path() / "www");
    EXPECT_EQ(otherDevice.folders().bundleWww, otherBundle.path() / "www");
}

}  // namespace
}  // namespace zarvel
