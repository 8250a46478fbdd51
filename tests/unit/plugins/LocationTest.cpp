/*
 * Checks the location plugin on the simulated location service. It covers position and error text
 * formatting, how start options, services and permission decide whether updates run, and how stop
 * and failures end them. It also covers the compass state held in headingData. Heading requests
 * are either one-shot (getCurrentHeading) or a single watch. The sim's turnTo and fail stand in
 * for platform callbacks, and answers appear as callback scripts in call order. The launch fixture
 * covers location started by the plist setting before the page has loaded.
 */
#include "plugins/device/ZVLocation.h"
#include "platform/sim/SimLocation.h"
#include "bridge/PluginFactory.h"
#include "host/ZarvelViewController.h"
#include "support/HostFixture.h"
#include "unit/plugins/DevicePluginFixture.h"

namespace zarvel {
namespace {

using platform::HeadingReading;
using platform::LocationAccuracy;
using platform::LocationFix;

// The script written when location services are off or cannot be queried, unless a prompt is
// forced.
constexpr const char* kServicesOff =
    "navigator.geolocation.setError({ code: 1, message: 'Location services is not enabled'});";

class LocationTest : public testing::DevicePluginTest {
protected:
    // Starts location with an empty argument array and the given options; with no options, they
    // are absent.
    std::shared_ptr<ZVLocation> started(const char* options = nullptr)
    {
        auto location = make<ZVLocation>();
        perform(*location, "startLocation:withDict:", "[]", options);
        return location;
    }

    // Builds a reading whose true heading is the magnetic heading plus 2, so tests can see when
    // the true heading is reported.
    static HeadingReading reading(double magnetic, double timestamp = 1000.5)
    {
        HeadingReading heading;
        heading.timestamp = timestamp;
        heading.magneticHeading = magnetic;
        heading.trueHeading = magnetic + 2;
        heading.headingAccuracy = 5;
        return heading;
    }

    // Builds the success script from the id, the message JSON as given, and keepCallback.
    // compassError builds the matching error script with only a code.
    static std::string headingAnswer(const char* id, const char* message, bool keep)
    {
        return std::string("Zarvel.callbackSuccess('") + id + "',{\"status\":1,\"message\":" + message +
               ",\"keepCallback\":" + (keep ? "true" : "false") + "});";
    }
    static std::string compassError(const char* id, int code)
    {
        return std::string("Zarvel.callbackError('") + id + "',{\"status\":1,\"message\":{\"code\":" +
               std::to_string(code) + "},\"keepCallback\":false});";
    }

    // The SimLocation area of the shared device, which holds the service state the plugin drives.
    platform::sim::SimLocation& sim() { return device.area<platform::sim::SimLocation>(); }
    const std::vector<std::string>& logLines() { return device.recordedLog().lines; }
};

// A reading of 90 degrees at 1000.5 s while location does not run.
constexpr const char* kReading90 =
    R"({"headingAccuracy":5.0,"magneticHeading":90.0,"timestamp":1000500.0,"trueHeading":null})";

TEST_F(LocationTest, PositionTextKeepsItsBlankRunsAndNumberFormats)
{
    LocationFix fix;
    fix.timestamp = 1325376000.0;  // 2012-01-01T00:00:00Z
    fix.latitude = 48.1173;
    fix.longitude = -11.5166666;
    fix.altitude = 545.4;
    fix.course = 84.4;
    fix.speed = 11.523;
    fix.horizontalAccuracy = 5;
    fix.verticalAccuracy = -1;
    // Latitude and longitude print with six decimals and the other figures with two. The runs of
    // 17 and 15 blanks are part of the expected text.
    EXPECT_EQ(ZVLocation::positionText(fix),
              "{ timestamp: 1325376000000," + std::string(17, ' ') +
                  "coords: { latitude: 48.117300, longitude: -11.516667, altitude: 545.40, heading: 84.40, speed: "
                  "11.52, accuracy: 5.00, altitudeAccuracy: -1.00 }" +
                  std::string(15, ' ') + "}");
    // Milliseconds are rounded, not cut.
    fix.timestamp = 1.0006;
    // 1.0006 s is 1000.6 ms, which rounds to 1001.
    EXPECT_NE(ZVLocation::positionText(fix).find("timestamp: 1001,"), std::string::npos);
}

TEST_F(LocationTest, ErrorTextEscapesWhatThePlatformSays)
{
    struct Case {
        const char* message;
        const char* expected;
    } cases[] = {
        {"Location services is not enabled", "{ code: 1, message: 'Location services is not enabled'}"},
        {"it's gone", "{ code: 1, message: 'it\\'s gone'}"},
        {"a</script>b\nc", "{ code: 1, message: 'a\\u003C/script>b\\nc'}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZVLocation::errorText(1, c.message), c.expected) << c.message;
}

TEST_F(LocationTest, DesiredAccuracyPicksTheBand)
{
    struct Case {
        const char* options;
        LocationAccuracy expected;
    } cases[] = {
        {R"({"desiredAccuracy": 9})", LocationAccuracy::Best},
        {R"({"desiredAccuracy": 10})", LocationAccuracy::NearestTenMeters},
        {R"({"desiredAccuracy": 999})", LocationAccuracy::HundredMeters},
        {R"({"desiredAccuracy": 1000})", LocationAccuracy::Kilometer},
        {R"({"desiredAccuracy": 2999})", LocationAccuracy::Kilometer},
        {R"({"desiredAccuracy": 3000})", LocationAccuracy::ThreeKilometers},
        {R"({"desiredAccuracy": -4})", LocationAccuracy::Best},
        {R"({"desiredAccuracy": "150"})", LocationAccuracy::HundredMeters},
    };
    // The boundaries shown are 9 vs 10, 999 vs 1000 and 2999 vs 3000. Negatives count as Best, and
    // a numeric string is read as its number.
    for (const auto& c : cases) {
        // Reset before each start, so an option that sets nothing shows as unset.
        sim().desiredAccuracy.reset();
        started(c.options);
        EXPECT_EQ(sim().desiredAccuracy, c.expected) << c.options;
    }
    // Without the option the service keeps what it had.
    sim().desiredAccuracy.reset();
    started(R"({"distanceFilter": 25.5})");
    EXPECT_FALSE(sim().desiredAccuracy);
    EXPECT_EQ(sim().distanceFilter, 25.5);
}

TEST_F(LocationTest, StartRestartsUpdatesAndPassesEveryFixOn)
{
    auto location = started();
    EXPECT_TRUE(location->locationStarted());
    // Start stops updates once before starting them.
    EXPECT_EQ(sim().locationStops, 1);
    EXPECT_EQ(sim().locationStarts, 1);
    LocationFix fix;
    fix.timestamp = 1325376000.0;
    sim().moveTo(fix);
    sim().moveTo(fix);
    // Identical fixes are both written; repeats are not dropped.
    ASSERT_EQ(evaluations().size(), 2u);
    EXPECT_EQ(evaluations()[0], "navigator.geolocation.setLocation(" + ZVLocation::positionText(fix) + ");");
}

TEST_F(LocationTest, ServicesAndPermissionDecideWhetherUpdatesStart)
{
    struct Case {
        const char* name;
        std::optional<bool> services;
        std::optional<platform::AuthorizationStatus> authorization;
        const char* options;
        std::optional<std::string> error;  // none: updates start
    } cases[] = {
        {"services on", true, platform::kAuthorizationAuthorized, nullptr, std::nullopt},
        {"services off", false, platform::kAuthorizationAuthorized, nullptr, kServicesOff},
        {"no services query", std::nullopt, platform::kAuthorizationAuthorized, nullptr, kServicesOff},
        {"forcePrompt", false, platform::kAuthorizationAuthorized, R"({"forcePrompt": true})", std::nullopt},
        {"forcePrompt false", false, platform::kAuthorizationAuthorized, R"({"forcePrompt": false})", kServicesOff},
        {"not determined", true, platform::kAuthorizationNotDetermined, nullptr, std::nullopt},
        {"no permission query", true, std::nullopt, nullptr, std::nullopt},
        {"restricted", true, platform::kAuthorizationRestricted, nullptr,
         "navigator.geolocation.setError({ code: 1, message: 'App is not authorized for Location Services'});"},
        {"denied", true, platform::kAuthorizationDenied, nullptr,
         "navigator.geolocation.setError({ code: 2, message: 'App is not authorized for Location Services'});"},
        {"forcePrompt, denied", false, platform::kAuthorizationDenied, R"({"forcePrompt": 1})",
         "navigator.geolocation.setError({ code: 2, message: 'App is not authorized for Location Services'});"},
    };
    // Each case resets the service flags and clears evaluations, and updates start when error is
    // empty. forcePrompt counts when truthy (true or 1) and bypasses only the services check.
    // Denied still fails with code 2 and restricted with code 1, while an undetermined or
    // unqueryable permission starts updates.
    for (const auto& c : cases) {
        view->evaluations.clear();
        sim().servicesEnabled = c.services;
        sim().authorization = c.authorization;
        sim().updatingLocation = false;
        auto location = started(c.options);
        EXPECT_EQ(location->locationStarted(), !c.error) << c.name;
        EXPECT_EQ(sim().updatingLocation, !c.error) << c.name;
        if (c.error) {
            EXPECT_EQ(evaluations(), std::vector<std::string>{*c.error}) << c.name;
            // The error text goes to the log as well.
            std::string text = c.error->substr(std::string("navigator.geolocation.setError(").size());
            // Strips the setError( prefix and the trailing ");", so the logged line is the error
            // object text itself.
            EXPECT_EQ(logLines().back(), text.substr(0, text.size() - 2)) << c.name;
        } else {
            EXPECT_TRUE(evaluations().empty()) << c.name;
        }
    }
}

TEST_F(LocationTest, StopEndsUpdatesOnlyWhenStartedAndServicesAreOn)
{
    auto location = make<ZVLocation>();
    perform(*location, "stopLocation:withDict:", "[]");
    // Stop before any start leaves the service untouched.
    EXPECT_EQ(sim().locationStops, 0);

    perform(*location, "startLocation:withDict:", "[]");
    sim().servicesEnabled = false;
    perform(*location, "stopLocation:withDict:", "[]");
    // With services off, stop does nothing, so the plugin still counts as started.
    EXPECT_TRUE(location->locationStarted());

    sim().servicesEnabled = true;
    perform(*location, "stopLocation:withDict:", "[]");
    EXPECT_FALSE(location->locationStarted());
    EXPECT_FALSE(sim().updatingLocation);
    // Neither stop writes to the page.
    EXPECT_TRUE(evaluations().empty());
}

TEST_F(LocationTest, FailureIsPassedOnWithKnownCodesAndEndsUpdates)
{
    struct Case {
        int code;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 0}, {17, 0}};
    // Codes 0, 1 and 2 pass through; any other code, such as 4 or 17, is sent as 0.
    for (const auto& c : cases) {
        view->evaluations.clear();
        auto location = started();
        sim().fail({c.code, "test", "No fix, it's dark", "the sky is closed"});
        EXPECT_EQ(evaluations(), std::vector<std::string>{"navigator.geolocation.setError({ code: " +
                                                          std::to_string(c.expected) +
                                                          ", message: 'No fix, it\\'s dark'});"})
            << c.code;
        // The page gets the third field of the error, escaped. The log gets the fourth field after
        // a fixed prefix.
        EXPECT_EQ(logLines().back(), "locationManager::didFailWithError the sky is closed");
        EXPECT_FALSE(location->locationStarted());
        EXPECT_FALSE(sim().updatingLocation);
    }
}

TEST_F(LocationTest, NoCompassAnswersNotSupported)
{
    sim().compass = false;
    auto location = make<ZVLocation>();
    perform(*location, "getCurrentHeading:withDict:", R"(["H1"])");
    perform(*location, "watchHeadingFilter:withDict:", R"(["W1"])", R"({"filter": 3})");
    sim().compass.reset();  // a platform without the query has no compass either
    perform(*location, "getCurrentHeading:withDict:", R"(["H2"])");
    // Every request gets error code 20 and no heading state is kept, whether the compass query
    // says no or is absent.
    EXPECT_EQ(evaluations(), (std::vector<std::string>{compassError("H1", 20), compassError("W1", 20),
                                                       compassError("H2", 20)}));
    EXPECT_FALSE(location->headingData());
    EXPECT_EQ(sim().headingStarts, 0);
}

TEST_F(LocationTest, OneShotRequestsShareTheFirstReadingThenTheCompassStops)
{
    auto location = make<ZVLocation>();
    perform(*location, "getCurrentHeading:withDict:", R"(["H1"])");
    perform(*location, "getCurrentHeading:withDict:", R"(["H2"])");
    ASSERT_TRUE(location->headingData());
    // Until the first reading, the state waits in HeadingStarting with the one-shot filter of 0.2
    // applied.
    EXPECT_EQ(location->headingData()->headingStatus, HeadingStarting);
    EXPECT_EQ(sim().headingFilter(), 0.2);
    EXPECT_TRUE(evaluations().empty());

    sim().turnTo(reading(90));
    EXPECT_EQ(evaluations(),
              (std::vector<std::string>{headingAnswer("H1", kReading90, false), headingAnswer("H2", kReading90, false)}));
    EXPECT_FALSE(location->headingData());
    EXPECT_FALSE(sim().updatingHeading);
}

TEST_F(LocationTest, RepeatsCountsByPresenceAndKeepsTheCompassRunning)
{
    auto location = make<ZVLocation>();
    perform(*location, "getCurrentHeading:withDict:", R"(["H1"])", R"({"repeats": false})");
    sim().turnTo(reading(90));
    ASSERT_TRUE(location->headingData());
    // Any "repeats" key, even false, marks the state as repeating. So after the reading it stays
    // HeadingRunning with the compass on.
    EXPECT_TRUE(location->headingData()->headingRepeats);
    EXPECT_EQ(location->headingData()->headingStatus, HeadingRunning);
    EXPECT_TRUE(sim().updatingHeading);

    // Running: the next one-shot request is answered at once from the last reading.
    perform(*location, "getCurrentHeading:withDict:", R"(["H2"])");
    EXPECT_EQ(evaluations().back(), headingAnswer("H2", kReading90, false));
}

TEST_F(LocationTest, WatchGetsEveryReadingAndOneShotRequestsDoNotDisturbIt)
{
    auto location = make<ZVLocation>();
    perform(*location, "watchHeadingFilter:withDict:", R"(["W1"])", R"({"filter": 5})");
    // The watch's filter is handed to the service.
    EXPECT_EQ(sim().headingFilter(), 5);
    sim().turnTo(reading(90));
    sim().turnTo(reading(92));  // under the filter: not handed on
    perform(*location, "getCurrentHeading:withDict:", R"(["H1"])");
    sim().turnTo(reading(100, 1001));
    // W1 gets the 90 reading, kept open, and the 92 reading is not passed on. H1 is answered at
    // once from the held 90 reading. The reading of 100 at 1001 s reaches W1 only.
    EXPECT_EQ(evaluations(),
              (std::vector<std::string>{
                  headingAnswer("W1", kReading90, true), headingAnswer("H1", kReading90, false),
                  headingAnswer("W1",
                                R"({"headingAccuracy":5.0,"magneticHeading":100.0,"timestamp":1001000.0,"trueHeading":null})",
                                true)}));
}

TEST_F(LocationTest, SecondWatchGivesTheFirstItsLastAnswer)
{
    auto location = make<ZVLocation>();
    perform(*location, "watchHeadingFilter:withDict:", R"(["W1"])");
    sim().turnTo(reading(90));
    // A repeated watch with the same id writes nothing. A new id closes W1 with its last reading
    // and keepCallback false, then takes over the state and the filter.
    perform(*location, "watchHeadingFilter:withDict:", R"(["W1"])");
    perform(*location, "watchHeadingFilter:withDict:", R"(["W2"])", R"({"filter": 1})");
    EXPECT_EQ(evaluations(), (std::vector<std::string>{headingAnswer("W1", kReading90, true),
                                                       headingAnswer("W1", kReading90, false)}));
    // headingFilter holds the callback id of the current watch.
    EXPECT_EQ(location->headingData()->headingFilter, "W2");
    EXPECT_EQ(sim().headingFilter(), 1);
}

TEST_F(LocationTest, StopHeadingClosesTheWatchAndDropsTheState)
{
    auto location = make<ZVLocation>();
    perform(*location, "stopHeading:withDict:", "[]");
    // Stopping without heading state stops nothing.
    EXPECT_EQ(sim().headingStops, 0);

    perform(*location, "watchHeadingFilter:withDict:", R"(["W1"])");
    perform(*location, "getCurrentHeading:withDict:", R"(["H1"])");
    sim().turnTo(reading(90));
    view->evaluations.clear();
    perform(*location, "stopHeading:withDict:", "[]");
    // H1 was already answered by the reading, so stop only closes W1 with the last reading before
    // dropping the state and stopping the compass.
    EXPECT_EQ(evaluations(), std::vector<std::string>{headingAnswer("W1", kReading90, false)});
    EXPECT_FALSE(location->headingData());
    EXPECT_FALSE(sim().updatingHeading);
}

TEST_F(LocationTest, TrueHeadingOnlyWhileLocationRuns)
{
    auto location = make<ZVLocation>();
    // Before location starts, the true heading is null; once started, the reading's 92 is
    // reported. Missing values print as null.
    EXPECT_TRUE(location->headingObject(reading(90))["trueHeading"].is_null());
    perform(*location, "startLocation:withDict:", "[]");
    EXPECT_EQ(location->headingObject(reading(90))["trueHeading"], 92.0);
    HeadingReading noTrue = reading(90);
    noTrue.trueHeading.reset();
    noTrue.headingAccuracy.reset();
    EXPECT_EQ(location->headingObject(noTrue).dump(),
              R"({"headingAccuracy":null,"magneticHeading":90.0,"timestamp":1000500.0,"trueHeading":null})");
}

TEST_F(LocationTest, HeadingFailureAnswersTheWatchTwiceWithTheErrorThenReadings)
{
    auto location = started();
    perform(*location, "watchHeadingFilter:withDict:", R"(["W1"])", R"({"filter": 0})");
    sim().turnTo(reading(90));
    view->evaluations.clear();

    // After this failure the state is HeadingFailed and location stops.
    sim().fail({platform::kLocationErrorHeadingFailure, "test", "compass", "magnet nearby"});
    EXPECT_EQ(location->headingData()->headingStatus, HeadingFailed);
    // A compass failure ends location updates too, without a word to the page.
    EXPECT_FALSE(location->locationStarted());
    EXPECT_FALSE(sim().updatingLocation);

    sim().turnTo(reading(91));
    sim().turnTo(reading(92));
    // The watch gets two code-0 errors and then the 92-degree reading, still kept open. All
    // readings carry the default 1000.5 s timestamp.
    EXPECT_EQ(evaluations(),
              (std::vector<std::string>{
                  compassError("W1", 0), compassError("W1", 0),
                  headingAnswer("W1",
                                R"({"headingAccuracy":5.0,"magneticHeading":92.0,"timestamp":1000500.0,"trueHeading":null})",
                                true)}));
}

TEST_F(LocationTest, HeadingFailureWhileStartingAnswersEveryWaitingRequest)
{
    auto location = make<ZVLocation>();
    perform(*location, "getCurrentHeading:withDict:", R"(["H1"])");
    perform(*location, "getCurrentHeading:withDict:", R"(["H2"])");
    sim().fail({platform::kLocationErrorHeadingFailure, "test", "compass", "gone"});
    // Both waiting one-shot requests get code 0.
    EXPECT_EQ(evaluations(), (std::vector<std::string>{compassError("H1", 0), compassError("H2", 0)}));
    // A failed compass answers later one-shot requests at once with the same error.
    perform(*location, "getCurrentHeading:withDict:", R"(["H3"])");
    EXPECT_EQ(evaluations().back(), compassError("H3", 0));
    // A watch restarts it.
    perform(*location, "watchHeadingFilter:withDict:", R"(["W1"])");
    // The watch moves the state from HeadingFailed back to HeadingStarting.
    EXPECT_EQ(location->headingData()->headingStatus, HeadingStarting);
}

TEST_F(LocationTest, HeadingFollowsHowTheDeviceIsHeldWhenTheScreenMayTurnThatWay)
{
    struct Case {
        int deviceOrientation;
        bool offered;
        std::optional<int> expected;
    } cases[] = {{1, true, 1}, {3, true, std::nullopt}, {0, true, std::nullopt}, {1, false, std::nullopt}};
    for (const auto& c : cases) {
        auto controller = std::make_shared<ZarvelViewController>();
        controller->setSupportedOrientations({1, 2});
        device.deviceOrientation = c.deviceOrientation;
        sim().headingOrientationOffered = c.offered;
        sim().headingOrientation.reset();
        auto location = make<ZVLocation>();
        location->setViewController(controller);
        perform(*location, "getCurrentHeading:withDict:", R"(["H1"])");
        EXPECT_EQ(sim().headingOrientation, c.expected) << c.deviceOrientation;
    }
}

TEST_F(LocationTest, CompassRequestWithoutCallbackIdIsOnlyLogged)
{
    auto location = make<ZVLocation>();
    perform(*location, "getCurrentHeading:withDict:", "[]");
    perform(*location, "watchHeadingFilter:withDict:", "[7]");
    EXPECT_TRUE(evaluations().empty());
    EXPECT_FALSE(location->headingData());
    // A missing or non-string first argument gets no answer and no state. Only the log explains
    // it, and its last line names watchHeadingFilter.
    EXPECT_EQ(logLines().back(), "ZVLocation watchHeadingFilter: the first argument must be a callback id");
}

TEST_F(LocationTest, GoneAPluginLeavesTheServiceStopped)
{
    {
        auto location = started();
        perform(*location, "watchHeadingFilter:withDict:", R"(["W1"])");
    }
    // Leaving the scope destroys the plugin, which must detach as delegate and stop both location
    // and heading updates.
    EXPECT_FALSE(sim().delegate());
    EXPECT_FALSE(sim().updatingLocation);
    EXPECT_FALSE(sim().updatingHeading);
}

class LocationLaunchTest : public testing::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        factory = &PluginFactory::shared();
        // The plist registers the plugin and sets EnableLocation, so launch itself starts
        // location.
        testing::writePlist(bundle.path() / "Zarvel.plist",
                   Value{{"Plugins", {{"com.zarvel.geolocation", "ZVLocation"}}}, {"EnableLocation", true}});
    }

    // Counts statements that contain part anywhere.
    long statementsWith(const std::string& part)
    {
        const auto& statements = view().statements;
        return std::count_if(statements.begin(), statements.end(),
                             [&](const std::string& s) { return s.find(part) != std::string::npos; });
    }
};

TEST_F(LocationLaunchTest, ServicesOffAtLaunchTellThePageOnceBeforeItAsks)
{
    device.area<platform::sim::SimLocation>().servicesEnabled = false;
    auto host = launch();
    EXPECT_FALSE(device.area<platform::sim::SimLocation>().updatingLocation);
    // Written at launch, it waits for the page library and follows the page-load statements.
    EXPECT_EQ(statementsWith(kServicesOff), 0);
    host->webViewDidFinishLoad();
    EXPECT_EQ(statementsWith(kServicesOff), 1);
    // The error comes after the page-load statements, and a second page load does not write it
    // again.
    EXPECT_EQ(view().statements.back(), kServicesOff);
    host->webViewDidFinishLoad();
    EXPECT_EQ(statementsWith(kServicesOff), 1);
}

TEST_F(LocationLaunchTest, ServicesOnAtLaunchStartUpdatesThatReachThePage)
{
    auto host = launch();
    EXPECT_TRUE(device.area<platform::sim::SimLocation>().updatingLocation);
    LocationFix fix;
    fix.timestamp = 1325376000.0;
    device.area<platform::sim::SimLocation>().moveTo(fix);
    host->webViewDidFinishLoad();
    fix.timestamp = 1325376001.0;
    device.area<platform::sim::SimLocation>().moveTo(fix);
    // Each fix, one from before page load and one from after, reaches the page exactly once.
    EXPECT_EQ(statementsWith("navigator.geolocation.setLocation({ timestamp: 1325376000000,"), 1);
    EXPECT_EQ(statementsWith("navigator.geolocation.setLocation({ timestamp: 1325376001000,"), 1);
}

}  // namespace
}  // namespace zarvel
