/*
 * Exercises SimEventPlayer with the kinds added by addPlatformEventKinds. These drive an
 * ApplicationLifecycle, whose RecordingApplicationDelegate collects event names, a simulated
 * device for orientation, and a quit callback that records "quit" in the same list.
 * ManualScheduler stands in for the timer: each scheduled callback is queued with its delay, and
 * runAll executes them in order, so a whole script plays synchronously. Tests cover time ordering
 * with ties kept in script order, load errors naming the source and line, and a new kind with its
 * own check and player.
 */
#include <gtest/gtest.h>

#include <deque>

#include "cli/PlatformEventKinds.h"
#include "cli/SimEventPlayer.h"
#include "support/RecordingApplicationDelegate.h"

namespace zarvel::cli {
namespace {

using RecordingDelegate = testing::RecordingApplicationDelegate;

// Runs scheduled callbacks by hand, recording the delays asked for.
struct ManualScheduler {
    std::deque<std::function<void()>> pending;
    // One entry per scheduling request, in milliseconds, in the order asked.
    std::vector<long> delays;

    SimEventPlayer::Scheduler scheduler()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            delays.push_back(delay.count());
            pending.push_back(std::move(callback));
        };
    }
    void runAll()
    {
        // Keeps going until nothing is pending. The player queues the next event while the current
        // one plays, so one runAll plays the whole script.
        while (!pending.empty()) {
            auto next = std::move(pending.front());
            pending.pop_front();
            next();
        }
    }
};

class SimEventPlayerTest : public ::testing::Test {
protected:
    // delegate is declared before lifecycle, so it is already built when lifecycle is constructed
    // from it.
    SimEventPlayerTest() : lifecycle(delegate)
    {
        targets.lifecycle = &lifecycle;
        targets.device = &device;
        // quit is recorded in the delegate's own list, so its position among the lifecycle events
        // can be checked.
        targets.quit = [this] { delegate.events.push_back("quit"); };
        addPlatformEventKinds(player, targets);
    }

    RecordingDelegate delegate;
    platform::ApplicationLifecycle lifecycle;
    platform::sim::SimDevice device;
    PlatformEventTargets targets;
    SimEventPlayer player;
};

TEST_F(SimEventPlayerTest, PlaysEveryKindInTimeOrderKeepingScriptOrderForEqualTimes)
{
    // Orientation notifications are switched on before the script plays. The test then expects the
    // orientation event to leave the device at 3.
    device.beginGeneratingDeviceOrientationNotifications();
    // The blank line is skipped. Sorted by "at", the order is: focus-gained at 0; hidden, then
    // memory-warning, both at 200 and kept in script order; shown at 300; open-url at 400;
    // orientation at 500; focus-lost at 600; terminate at 700.
    ASSERT_EQ(player.load("{\"at\": 300, \"event\": \"shown\"}\n"
                          "\n"
                          "{\"at\": 0, \"event\": \"focus-gained\"}\n"
                          "{\"at\": 200, \"event\": \"hidden\"}\n"
                          "{\"at\": 200, \"event\": \"memory-warning\"}\n"
                          "{\"at\": 400, \"event\": \"open-url\", \"url\": \"myapp://a\"}\n"
                          "{\"at\": 500, \"event\": \"orientation\", \"value\": 3}\n"
                          "{\"at\": 600, \"event\": \"focus-lost\"}\n"
                          "{\"at\": 700, \"event\": \"terminate\"}",
                          "events.jsonl"),
              std::nullopt);
    ManualScheduler scheduler;
    player.start(scheduler.scheduler());
    scheduler.runAll();

    // Nine names from eight events. hidden gives resign then pause, shown gives resume then
    // active, and orientation adds no name.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"active", "resign", "pause", "memory", "resume", "active",
                                                         "open myapp://a", "resign", "quit"}));
    EXPECT_EQ(device.orientation(), 3);
    // Eight events were played; the blank line is not counted.
    EXPECT_EQ(player.playedCount(), 8u);
    // Each event is scheduled when the one before it has played, for the rest of its time
    // (here no time passes between them).
    const std::vector<long> times = {0, 200, 200, 300, 400, 500, 600, 700};
    ASSERT_EQ(scheduler.delays.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_LE(scheduler.delays[i], times[i]);
        EXPECT_GE(scheduler.delays[i], times[i] - 50);
    }
}

TEST_F(SimEventPlayerTest, MistakesNameTheLine)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"at\": 1, \"event\": \"shown\"}\nnot json", "s:2: not a JSON object"},
        {"[1, 2]", "s:1: not a JSON object"},
        {"{\"event\": \"shown\"}", "s:1: \"at\" must be a whole number of milliseconds, 0 or more"},
        {"{\"at\": -5, \"event\": \"shown\"}", "s:1: \"at\" must be a whole number of milliseconds, 0 or more"},
        {"{\"at\": 1.5, \"event\": \"shown\"}", "s:1: \"at\" must be a whole number of milliseconds, 0 or more"},
        {"{\"at\": 1}", "s:1: \"event\" must name an event"},
        {"\n\n{\"at\": 1, \"event\": \"shake\"}", "s:3: unknown event \"shake\""},
        {"{\"at\": 1, \"event\": \"open-url\"}", "s:1: \"url\" must be a non-empty text"},
        {"{\"at\": 1, \"event\": \"open-url\", \"url\": 7}", "s:1: \"url\" must be a non-empty text"},
        {"{\"at\": 1, \"event\": \"orientation\", \"value\": 7}", "s:1: \"value\" must be a whole number from 0 to 6"},
        {"{\"at\": 1, \"event\": \"orientation\"}", "s:1: \"value\" must be a whole number from 0 to 6"},
    };
    for (const auto& [script, expected] : cases) {
        EXPECT_EQ(player.load(script, "s"), expected) << script;
        // After any failed load the player holds no events, so none of a bad script is kept.
        EXPECT_EQ(player.eventCount(), 0u) << script;
    }
}

TEST_F(SimEventPlayerTest, NewKindsJoinTheTable)
{
    std::vector<double> readings;
    // addKind takes a name and two functions. The first checks an event, here requiring a
    // whole-number level from 0 to 100. The second plays it, here reading the level back as a
    // double.
    player.addKind("battery", {[](const SimEventPlayer::Event& event) { return requireInteger(event, "level", 0, 100); },
                               [&readings](const SimEventPlayer::Event& event) {
                                   readings.push_back(event.at("level").get<double>());
                               }});
    ASSERT_EQ(player.load("{\"at\": 0, \"event\": \"battery\", \"level\": 40}", "s"), std::nullopt);
    ManualScheduler scheduler;
    player.start(scheduler.scheduler());
    scheduler.runAll();
    EXPECT_EQ(readings, std::vector<double>{40});
}

}  // namespace
}  // namespace zarvel::cli
