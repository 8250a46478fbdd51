/*
 * Covers how launch pictures, the splash view and interface rotation are chosen. Plain tests pin
 * the pure helpers: orientation names to numbers, the page angle of each orientation, the picture
 * name for a form factor and orientation, the file name for a system version, and the spinner
 * style. SplashHostTest then runs them through a launched host, where the splash is built only on
 * the first orientation notification from the simulated device, a page load may hide it and the
 * splash plugin can show or hide it. Each later rotation asks the page before falling back to the
 * supported list.
 */
#include <cmath>

#include "host/Orientation.h"
#include "host/SplashScreen.h"
#include "plugins/splash/ZVSplashScreen.h"
#include "support/HostFixture.h"

namespace zarvel {
namespace {

using testing::HostTest;
using testing::writeFile;
using testing::writePlist;

// Close enough to pi for the 1e-6 tolerances it is compared with.
constexpr double kPi = 3.1415927;

TEST(InterfaceOrientations, NamesMapToNumbersAndUnknownNamesAreSkipped)
{
    // Null, empty or all-unknown lists fall back to portrait (1); known names keep their order,
    // with LandscapeLeft numbered 4 and LandscapeRight 3.
    struct Case {
        const char* names;
        std::vector<int> expected;
    } cases[] = {
        {"null", {1}},
        {"[]", {1}},
        {R"(["Bogus"])", {1}},
        {R"(["UIInterfaceOrientationLandscapeRight", "Bogus"])", {3}},
        {R"(["UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
            "UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"])",
         {1, 2, 4, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseInterfaceOrientations(Value::parse(c.names)), c.expected) << c.names;
}

TEST(InterfaceOrientations, PageAnglesOfEachOrientation)
{
    // Numbers outside 1 to 4, such as 7, give angle 0, as portrait does.
    EXPECT_EQ(pageAngle(4), -90);
    EXPECT_EQ(pageAngle(3), 90);
    EXPECT_EQ(pageAngle(2), 180);
    EXPECT_EQ(pageAngle(1), 0);
    EXPECT_EQ(pageAngle(7), 0);
}

TEST(LaunchPictureChoice, TabletFollowsTheDeviceAndFallsBackToTheStatusBar)
{
    // On a tablet the device picks the Portrait or Landscape picture with a rotation of pi for 2,
    // pi/2 for 3 and -pi/2 for 4, and for 0, 5 and 6 the status bar decides instead; a given file
    // name replaces the Default prefix. In every phone row the name is Default with rotation 0
    // whatever file is given, and the orientation passes through even when it is 5.
    struct Case {
        bool tablet;
        int device;
        int statusBar;
        std::optional<std::string> file;
        std::string name;
        double rotation;
        int orientation;
    } cases[] = {
        {true, 1, 1, std::nullopt, "Default-Portrait", 0, 1},
        {true, 2, 1, std::nullopt, "Default-Portrait", kPi, 2},
        {true, 2, 1, "Splash", "Splash-Portrait", kPi, 2},
        {true, 3, 1, std::nullopt, "Default-Landscape", kPi / 2, 3},
        {true, 4, 1, "Splash", "Splash-Landscape", -kPi / 2, 4},
        {true, 5, 4, std::nullopt, "Default-Landscape", -kPi / 2, 4},
        {true, 6, 3, std::nullopt, "Default-Landscape", kPi / 2, 3},
        {true, 0, 2, "Splash", "Splash-Portrait", kPi, 2},
        {true, 0, 1, std::nullopt, "Default-Portrait", 0, 1},
        {false, 2, 1, "Splash", "Default", 0, 2},
        {false, 3, 1, std::nullopt, "Default", 0, 3},
        {false, 5, 4, "Splash", "Default", 0, 5},
    };
    for (const auto& c : cases) {
        auto picture = chooseLaunchPicture(c.tablet, c.device, c.statusBar, c.file);
        SCOPED_TRACE(::testing::Message() << c.tablet << " " << c.device << " " << c.statusBar);
        EXPECT_EQ(picture.name, c.name);
        EXPECT_NEAR(picture.rotation, c.rotation, 1e-6);
        EXPECT_EQ(picture.orientation, c.orientation);
    }
}

TEST(LaunchPictureChoice, OldSystemsGetFullFileNamesNewerOnesTheBareName)
{
    // Below version 4 the full file name is built, with ~ipad for a tablet, and from 4 on the bare
    // name is returned; 3.10 stays below 4 because the parts compare as numbers.
    EXPECT_EQ(resolveImageResource("Default-Portrait", "3.2", true), "Default-Portrait~ipad.png");
    EXPECT_EQ(resolveImageResource("Default", "3.1.3", false), "Default.png");
    EXPECT_EQ(resolveImageResource("Default", "4.0", true), "Default");
    EXPECT_EQ(resolveImageResource("Default", "4", false), "Default");
    EXPECT_EQ(resolveImageResource("Default", "12", false), "Default");
    // Numeric, not textual: 10.1 is later than 4.0.
    EXPECT_EQ(resolveImageResource("Default", "10.1", false), "Default");
    EXPECT_EQ(resolveImageResource("Default", "3.10", false), "Default.png");
}

TEST(LaunchPictureChoice, OnlyTheTabletIdiomIsATablet)
{
    // Only idiom 1 counts; idiom 0 and an unknown idiom do not.
    EXPECT_TRUE(isIPad(1));
    EXPECT_FALSE(isIPad(0));
    EXPECT_FALSE(isIPad(std::nullopt));
}

TEST(SplashSpinner, StylesByTopActivityIndicator)
{
    // Only the exact strings whiteLarge (0) and white (1) choose a style; a different case, a
    // number or a missing key give 2.
    EXPECT_EQ(spinnerStyle(Value{{"TopActivityIndicator", "whiteLarge"}}), 0);
    EXPECT_EQ(spinnerStyle(Value{{"TopActivityIndicator", "white"}}), 1);
    EXPECT_EQ(spinnerStyle(Value{{"TopActivityIndicator", "gray"}}), 2);
    EXPECT_EQ(spinnerStyle(Value{{"TopActivityIndicator", "WhiteLarge"}}), 2);
    EXPECT_EQ(spinnerStyle(Value{{"TopActivityIndicator", 0}}), 2);
    EXPECT_EQ(spinnerStyle(Value::object()), 2);
}

class SplashHostTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // A version of 4 or later, for which resolveImageResource gives bare names.
        device.deviceProperties.systemVersion = "12";
    }
    void setInfo(Value info)
    {
        info["CFBundleIdentifier"] = "com.example.test";
        writePlist(bundle.path() / "Info.plist", info);
    }
    void setSettings(Value extra)
    {
        auto settings = defaultSettings();
        // Merges over the default settings so the Plugins key that launch needs stays present.
        settings.update(extra);
        writePlist(bundle.path() / "Zarvel.plist", settings);
    }
    platform::sim::SimSplashView* splash()
    {
        // The latest window belongs to the most recent launch, so tests that launch in a loop read
        // their own splash.
        auto& views = application.windows.back()->splashViews;
        return views.empty() ? nullptr : views.back().get();
    }
};

TEST_F(SplashHostTest, FirstOrientationNotificationBuildsTheSplashOnce)
{
    writeFile(bundle.path() / "Default.png", "png");
    auto host = launch();
    // Launch alone builds no splash; the first rotation builds it, and a second rotation adds no
    // further view.
    EXPECT_EQ(splash(), nullptr);
    device.rotate(1);
    ASSERT_NE(splash(), nullptr);
    EXPECT_EQ(splash()->picture, (bundle.path() / "Default.png").string());
    EXPECT_EQ(splash()->spinnerStyle, 2);
    EXPECT_TRUE(splash()->spinnerAdded);
    device.rotate(1);
    EXPECT_EQ(application.windows.back()->splashViews.size(), 1u);
}

TEST_F(SplashHostTest, TabletPicksTheTurnedLaunchPictureFromTheBundle)
{
    setInfo(Value{{"UILaunchImageFile", "Splash"}});
    writeFile(bundle.path() / "Splash-Portrait.png", "png");
    device.idiom = 1;
    auto host = launch();
    device.rotate(2);
    ASSERT_NE(splash(), nullptr);
    EXPECT_EQ(splash()->picture, (bundle.path() / "Splash-Portrait.png").string());
    EXPECT_NEAR(splash()->rotation, kPi, 1e-6);
}

TEST_F(SplashHostTest, ForcedFormFactorWinsOverTheDevice)
{
    device.idiom = 1;
    device.forceUserInterfaceIdiom(0);
    auto host = launch();
    EXPECT_FALSE(host->isIPad());
}

TEST_F(SplashHostTest, MissingPictureWarnsAndShowsAnEmptyPicture)
{
    device.idiom = 1;
    // No portrait picture is in the bundle, so the splash is shown with an empty picture and the
    // warning gives the bare name, orientation 1 and tablet flag 1.
    device.deviceProperties.systemVersion = "3.2";
    auto host = launch();
    device.recordedLog().lines.clear();
    device.rotate(5);  // flat: the status bar (portrait) decides
    ASSERT_NE(splash(), nullptr);
    EXPECT_TRUE(splash()->pictureShown);
    EXPECT_EQ(splash()->picture, std::nullopt);
    EXPECT_EQ(log(), std::vector<std::string>{
                         "WARNING: Splash-screen image 'Default-Portrait' was not found. Orientation: 1, iPad: 1"});
}

TEST_F(SplashHostTest, SpinnerSettingsShapeTheSpinner)
{
    setSettings(Value{{"TopActivityIndicator", "whiteLarge"}, {"ShowSplashScreenSpinner", false}});
    auto host = launch();
    device.rotate(1);
    ASSERT_NE(splash(), nullptr);
    EXPECT_EQ(splash()->spinnerStyle, 0);
    EXPECT_FALSE(splash()->spinnerAdded);
}

TEST_F(SplashHostTest, PageLoadHidesTheSplashUnlessAutoHideIsOff)
{
    for (bool autoHide : {true, false}) {
        setSettings(Value{{"AutoHideSplashScreen", autoHide}});
        auto host = launch();
        device.rotate(1);
        ASSERT_NE(splash(), nullptr);
        host->webViewDidFinishLoad();
        EXPECT_EQ(splash()->hidden, autoHide);
    }
}

TEST_F(SplashHostTest, PluginShowAndHideToggleTheSplashOfTheHost)
{
    // Switches to the shared plugin factory so ZVSplashScreen is created from its real class name.
    factory = &PluginFactory::shared();
    setSettings(Value{{"Plugins", {{"com.zarvel.splashscreen", "ZVSplashScreen"}}}, {"AutoHideSplashScreen", false}});
    auto host = launch();
    auto plugin = host->getCommandInstance("com.zarvel.splashscreen");
    ASSERT_TRUE(plugin);
    Value arguments = Value::array();
    Value options = Value::object();
    // Before the splash exists there is nothing to show.
    plugin->performAction("show:withDict:", arguments, options);
    EXPECT_EQ(splash(), nullptr);
    device.rotate(1);
    plugin->performAction("hide:withDict:", arguments, options);
    EXPECT_TRUE(splash()->hidden);
    plugin->performAction("show:withDict:", arguments, options);
    EXPECT_FALSE(splash()->hidden);
    EXPECT_EQ(view().evaluations.size(), 0u) << "no callback is answered";
}

TEST(SplashPlugin, WithoutAnApplicationHostShowAndHideDoNothing)
{
    // A bridge host that is not the application host, and no host at all.
    testing::TestHost other;
    platform::sim::SimDevice device;
    ZVSplashScreen plugin{PluginContext{other.view, &device, std::nullopt}};
    Value arguments = Value::array();
    Value options = Value::object();
    // Tries a delegate that is only a bridge host, then no delegate at all; neither pass may
    // evaluate anything in the view.
    for (ZVCommandDelegate* delegate : {static_cast<ZVCommandDelegate*>(&other), static_cast<ZVCommandDelegate*>(nullptr)}) {
        plugin.setCommandDelegate(delegate);
        plugin.performAction("hide:withDict:", arguments, options);
        plugin.performAction("show:withDict:", arguments, options);
    }
    EXPECT_TRUE(other.view->evaluations.empty());
}

// Returns a pointer into one static string, so the text holds only until the next call; callers
// compare it at once.
const char* rotationScript(int angle)
{
    static std::string text;
    text = "window.__defineGetter__('orientation',function(){ return " + std::to_string(angle) +
           "; }); Zarvel.fireEvent('orientationchange', window);";
    return text.c_str();
}

TEST_F(SplashHostTest, RotationAsksThePageThenFallsBackToTheSupportedList)
{
    // The page's answer 'true' or '1' rotates even to an orientation missing from the list,
    // 'false' refuses a listed one, and an empty answer or a failed evaluation leaves the choice
    // to UISupportedInterfaceOrientations.
    struct Case {
        std::optional<std::string> answer;  // none: the page has no such function
        std::vector<std::string> supported;
        int device;
        bool rotates;
    } cases[] = {
        {"true", {"UIInterfaceOrientationPortrait"}, 3, true},
        {"false", {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeRight"}, 3, false},
        {"", {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeRight"}, 3, true},
        {std::nullopt, {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"}, 4, true},
        {"", {"UIInterfaceOrientationPortrait"}, 4, false},
        {"1", {"UIInterfaceOrientationPortrait"}, 2, true},
    };
    for (const auto& c : cases) {
        setInfo(Value{{"UISupportedInterfaceOrientations", c.supported}});
        // Each row starts upright, so a refused rotation leaves both the interface and the status
        // bar at 1.
        device.deviceOrientation = 1;
        application.statusBar = 1;
        auto host = launch();
        host->webViewDidFinishLoad();
        int angle = pageAngle(c.device);
        std::string question = "shouldRotateToOrientation(" + std::to_string(angle) + ");";
        if (c.answer)
            view().answer(question, *c.answer);
        else
            view().failNextEvaluation();
        device.rotate(c.device);
        SCOPED_TRACE(question + " answered " + c.answer.value_or("(nothing)"));
        auto& statements = view().statements;
        // The question is looked for only when the page answers; a failed evaluation need not be
        // recorded.
        if (c.answer) {
            EXPECT_NE(std::find(statements.begin(), statements.end(), question), statements.end());
        }
        EXPECT_EQ(host->viewController()->interfaceOrientation(), c.rotates ? c.device : 1);
        EXPECT_EQ(application.statusBar, c.rotates ? c.device : 1);
        // The page learns of a rotation only through the last statement being the rotation script
        // for the new angle.
        bool told = !statements.empty() && statements.back() == rotationScript(angle);
        EXPECT_EQ(told, c.rotates);
    }
}

TEST_F(SplashHostTest, LyingFlatOrUnknownLeavesTheInterfaceAlone)
{
    auto host = launch();
    // Unknown (0) and flat (5, 6) notifications neither rotate nor ask the page.
    for (int orientation : {0, 5, 6})
        device.rotate(orientation);
    EXPECT_EQ(host->viewController()->interfaceOrientation(), 1);
    for (const auto& statement : view().statements)
        EXPECT_EQ(statement.rfind("shouldRotateToOrientation", 0), std::string::npos);
}

TEST_F(SplashHostTest, RotationScriptCarriesTheCurrentOrientationNotThePrevious)
{
    auto host = launch();
    auto controller = host->viewController();
    for (int orientation : {1, 2, 3, 4}) {
        controller->setInterfaceOrientation(orientation);
        // The from-orientation is always 1 (angle 0), so a script built from it would not match
        // for 2 to 4.
        controller->didRotateFromInterfaceOrientation(1);
        EXPECT_EQ(view().statements.back(), rotationScript(pageAngle(orientation)));
    }
    // The last loop value was 4, so the text must read -90; this also checks rotationScript
    // against a literal.
    EXPECT_EQ(view().statements.back(),
              "window.__defineGetter__('orientation',function(){ return -90; }); Zarvel.fireEvent('orientationchange', "
              "window);");
}

}  // namespace
}  // namespace zarvel
