/*
 * Plays scripted location events through a SimEventPlayer into a simulated device. The player's
 * event kinds come from addPlatformEventKinds. The device's LocationManager area reports to a
 * recording Listener. play loads a script under the source name "s" and runs every scheduled
 * callback at once, ignoring the delays. The tests check three things: fixes and headings arrive
 * only once their updates are started; error events reach the delegate while switch events change
 * SimLocation's fields; and bad fields are rejected at load time with messages that name the line.
 */
#include <gtest/gtest.h>

#include <deque>

#include "cli/PlatformEventKinds.h"
#include "platform/sim/SimLocation.h"

namespace zarvel::cli {
namespace {

// Hears what the simulated location service hands on.
class Listener : public platform::LocationManagerDelegate {
public:
    // Keeps only the new fix. The previous-fix argument is not looked at.
    void didUpdateToLocation(platform::LocationManager&, const platform::LocationFix& fix,
                             const std::optional<platform::LocationFix>&) override
    {
        fixes.push_back(fix);
    }
    void didUpdateHeading(platform::LocationManager&, const platform::HeadingReading& heading) override
    {
        headings.push_back(heading);
    }
    void didFailWithError(platform::LocationManager&, const platform::LocationError& error) override
    {
        errors.push_back(error);
    }
    // Each vector collects one kind of delegate call in arrival order, so tests can check both
    // counts and contents.
    std::vector<platform::LocationFix> fixes;
    std::vector<platform::HeadingReading> headings;
    std::vector<platform::LocationError> errors;
};

class LocationEventKindsTest : public ::testing::Test {
protected:
    // targets.device is filled in before addPlatformEventKinds receives targets. The listener
    // becomes the delegate of the same area that the tests later reach as SimLocation.
    LocationEventKindsTest()
    {
        targets.device = &device;
        addPlatformEventKinds(player, targets);
        device.area<platform::LocationManager>().setDelegate(&listener);
    }

    void play(const std::string& script)
    {
        // load returns nullopt for a valid script and error text otherwise. ASSERT ends the test
        // before a bad script is started.
        ASSERT_EQ(player.load(script, "s"), std::nullopt);
        std::deque<std::function<void()>> pending;
        // The scheduler ignores the delay and queues the callback. The loop checks the queue on
        // every pass, so callbacks queued by a running callback also run, in order.
        player.start([&pending](std::chrono::milliseconds, std::function<void()> callback) {
            pending.push_back(std::move(callback));
        });
        while (!pending.empty()) {
            auto next = std::move(pending.front());
            pending.pop_front();
            next();
        }
    }

    platform::sim::SimDevice device;
    PlatformEventTargets targets;
    SimEventPlayer player;
    Listener listener;
};

TEST_F(LocationEventKindsTest, FixesAndReadingsArriveOnlyWhileTheirUpdatesRun)
{
    // Played before any updates are started, so the fix is dropped.
    play(R"({"at": 0, "event": "location", "latitude": 1, "longitude": 2})");
    EXPECT_TRUE(listener.fixes.empty());
    device.area<platform::sim::SimLocation>().startUpdatingLocation();
    device.area<platform::sim::SimLocation>().startUpdatingHeading();
    // The script's timestamp is in milliseconds. 1325376000000 arrives as 1325376000.0 seconds in
    // the fix.
    play("{\"at\": 0, \"event\": \"location\", \"latitude\": 52.5, \"longitude\": 13.4, \"speed\": 3, "
         "\"timestamp\": 1325376000000}\n"
         "{\"at\": 5, \"event\": \"heading\", \"magneticHeading\": 45, \"trueHeading\": 47}");
    ASSERT_EQ(listener.fixes.size(), 1u);
    const auto& fix = listener.fixes[0];
    // The script gives no altitude, accuracies or course, so these take default values: altitude
    // 0, horizontal accuracy 10, vertical accuracy -1 and course -1. The speed of 3 comes from the
    // script.
    EXPECT_EQ(std::vector<double>({fix.timestamp, fix.latitude, fix.longitude, fix.altitude, fix.horizontalAccuracy,
                                   fix.verticalAccuracy, fix.speed, fix.course}),
              std::vector<double>({1325376000.0, 52.5, 13.4, 0, 10, -1, 3, -1}));
    ASSERT_EQ(listener.headings.size(), 1u);
    EXPECT_EQ(listener.headings[0].magneticHeading, 45);
    EXPECT_EQ(listener.headings[0].trueHeading, 47);
    // The script gives no headingAccuracy, so the reading carries none.
    EXPECT_FALSE(listener.headings[0].headingAccuracy);
}

TEST_F(LocationEventKindsTest, FailuresAndSwitchesReachTheService)
{
    play("{\"at\": 0, \"event\": \"location-error\", \"code\": 2, \"message\": \"no network\"}\n"
         "{\"at\": 1, \"event\": \"heading-error\"}\n"
         "{\"at\": 2, \"event\": \"location-services\", \"state\": \"off\"}\n"
         "{\"at\": 3, \"event\": \"location-authorization\", \"state\": \"denied\"}");
    // Only location-error and heading-error reach didFailWithError. The services and authorization
    // events change SimLocation's fields instead.
    ASSERT_EQ(listener.errors.size(), 2u);
    EXPECT_EQ(listener.errors[0].code, 2);
    EXPECT_EQ(listener.errors[0].localizedDescription, "no network");
    // A heading-error with no code is reported with kLocationErrorHeadingFailure.
    EXPECT_EQ(listener.errors[1].code, platform::kLocationErrorHeadingFailure);
    EXPECT_EQ(device.area<platform::sim::SimLocation>().servicesEnabled, false);
    EXPECT_EQ(device.area<platform::sim::SimLocation>().authorization, platform::kAuthorizationDenied);
    // A second play on the same fixture switches both settings back. This shows the events set
    // their states rather than only turning them off.
    play("{\"at\": 0, \"event\": \"location-services\", \"state\": \"on\"}\n"
         "{\"at\": 1, \"event\": \"location-authorization\", \"state\": \"granted\"}");
    EXPECT_EQ(device.area<platform::sim::SimLocation>().servicesEnabled, true);
    EXPECT_EQ(device.area<platform::sim::SimLocation>().authorization, platform::kAuthorizationAuthorized);
}

TEST_F(LocationEventKindsTest, MistakesAreReportedWhenTheScriptIsLoaded)
{
    // Each message starts with the source name and line, as in "s:1:". A non-number such as "fast"
    // gets the same range message as an out-of-range number. A missing required field is reported
    // either as needed or through the field's range or choice message.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"at": 1, "event": "location", "latitude": 1})", "s:1: \"longitude\" is needed"},
        {R"({"at": 1, "event": "location", "latitude": 91, "longitude": 0})",
         "s:1: \"latitude\" must be a number from -90 to 90"},
        {R"({"at": 1, "event": "location", "latitude": 0, "longitude": 0, "speed": "fast"})",
         "s:1: \"speed\" must be a number from -1 to 1e+12"},
        {R"({"at": 1, "event": "heading", "magneticHeading": 361})",
         "s:1: \"magneticHeading\" must be a number from 0 to 360"},
        {R"({"at": 1, "event": "location-error"})", "s:1: \"code\" must be a whole number from 0 to 1000"},
        {R"({"at": 1, "event": "heading-error", "message": 3})", "s:1: \"message\" must be a string"},
        {R"({"at": 1, "event": "location-services", "state": "maybe"})",
         "s:1: \"state\" must be \"on\" or \"off\""},
        {R"({"at": 1, "event": "location-authorization"})", "s:1: \"state\" must be \"granted\" or \"denied\""},
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(player.load(script, "s"), expected) << script;
}

}  // namespace
}  // namespace zarvel::cli
