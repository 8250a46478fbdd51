/*
 * Checks the event kinds addPlatformEventKinds registers on SimEventPlayer: battery, reachability,
 * acceleration and dialog events from a JSON-lines script reach the matching parts of a SimDevice.
 * The fixture wires the player to the device in its constructor, and play loads a script named "s"
 * and runs every scheduled callback at once, ignoring delays. Script mistakes come back from load
 * as a message starting with the script name and line. A dialog event that cannot be played at run
 * time goes to the device's log instead.
 */
#include <gtest/gtest.h>

#include <deque>

#include "cli/DeviceEventKinds.h"

namespace zarvel::cli {
namespace {

using platform::BatteryState;
using platform::NetworkStatus;

// Stores each acceleration sample as its x, y and z.
class Recorder : public platform::AccelerometerDelegate {
public:
    void accelerometer(platform::Accelerometer&, const platform::Acceleration& sample) override
    {
        samples.push_back({sample.x, sample.y, sample.z});
    }
    std::vector<std::vector<double>> samples;
};

class DeviceEventKindsTest : public ::testing::Test {
protected:
    DeviceEventKindsTest()
    {
        targets.device = &device;
        addPlatformEventKinds(player, targets);
    }

    // Plays a whole script at once.
    void play(const std::string& script)
    {
        // ASSERT in a void helper only returns from play; the calling test goes on.
        ASSERT_EQ(player.load(script, "s"), std::nullopt);
        std::deque<std::function<void()>> pending;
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
};

TEST_F(DeviceEventKindsTest, BatteryEventsSetTheReadingsAndKeepWhatTheyLeaveOut)
{
    // Level is a percentage, so 55 is read back as 0.55. The next event gives only a state and
    // keeps that level, and -1 is stored as -1.
    play(R"({"at": 0, "event": "battery", "state": "unplugged", "level": 55})");
    EXPECT_EQ(device.simBattery.state(), BatteryState::Unplugged);
    EXPECT_FLOAT_EQ(device.simBattery.level(), 0.55f);
    play(R"({"at": 0, "event": "battery", "state": "charging"})");
    EXPECT_EQ(device.simBattery.state(), BatteryState::Charging);
    EXPECT_FLOAT_EQ(device.simBattery.level(), 0.55f);
    play(R"({"at": 0, "event": "battery", "level": -1})");
    EXPECT_EQ(device.simBattery.level(), -1.0f);
}

TEST_F(DeviceEventKindsTest, ReachabilityAndAccelerationEventsReachTheirSensors)
{
    Recorder recorder;
    // The recorder is local to the test body and dies before the fixture's device, so the delegate
    // is cleared at the end.
    device.accelerometer().setDelegate(&recorder);
    play("{\"at\": 0, \"event\": \"reachability\", \"status\": \"cellular\"}\n"
         "{\"at\": 10, \"event\": \"acceleration\", \"x\": 0.5, \"y\": -0.25, \"z\": -1}");
    EXPECT_EQ(device.reachability().currentReachabilityStatus(), NetworkStatus::ReachableViaCellular);
    EXPECT_EQ(recorder.samples, (std::vector<std::vector<double>>{{0.5, -0.25, -1}}));
    device.accelerometer().setDelegate(nullptr);
}

TEST_F(DeviceEventKindsTest, DialogEventsPressAButtonOfTheDialogOnTop)
{
    std::vector<std::pair<int, std::string>> answers;
    auto record = [&answers](const platform::DialogAnswer& answer) {
        answers.emplace_back(answer.button, answer.text);
    };
    // Two dialogs are opened, with "Second" on top.
    device.dialogs().show({"First", "", {"A", "B"}, std::nullopt, std::nullopt}, record);
    device.dialogs().show({"Second", "", {"Cancel", "OK"}, 0, "typed?"}, record);
    // Trace: button 1 with "hello" answers "Second" and yields {1, "hello"}. Button 5 is not on
    // the dialog now on top, so it is only logged. Button 0 answers "First" with empty text, and
    // the last event finds no dialog open and is logged.
    play("{\"at\": 0, \"event\": \"dialog\", \"button\": 1, \"text\": \"hello\"}\n"
         "{\"at\": 10, \"event\": \"dialog\", \"button\": 5}\n"
         "{\"at\": 20, \"event\": \"dialog\", \"button\": 0}\n"
         "{\"at\": 30, \"event\": \"dialog\", \"button\": 0}");
    EXPECT_EQ(answers, (std::vector<std::pair<int, std::string>>{{1, "hello"}, {0, ""}}));
    const auto& lines = device.recordedLog().lines;
    EXPECT_TRUE(device.recordedLog().contains("Dialog event not played: the dialog on top has no button 5 (it has 2)"))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(device.recordedLog().contains("Dialog event not played: no dialog is open"));
}

TEST_F(DeviceEventKindsTest, MistakesAreReportedWhenTheScriptIsLoaded)
{
    // Every case fails at load, with "s:1:" naming the script and the line. No event is played.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"at": 1, "event": "battery"})", "s:1: a battery event needs \"state\", \"level\" or both"},
        {R"({"at": 1, "event": "battery", "state": "empty"})",
         "s:1: \"state\" must be one of \"unknown\", \"unplugged\", \"charging\", \"full\""},
        {R"({"at": 1, "event": "battery", "level": 101})", "s:1: \"level\" must be a percentage from 0 to 100, or -1"},
        {R"({"at": 1, "event": "battery", "level": "50"})", "s:1: \"level\" must be a percentage from 0 to 100, or -1"},
        {R"({"at": 1, "event": "reachability", "status": "ethernet"})",
         "s:1: \"status\" must be one of \"none\", \"cellular\", \"wifi\""},
        {R"({"at": 1, "event": "acceleration", "x": 1, "y": 2})", "s:1: \"z\" must be a number (in g)"},
        {R"({"at": 1, "event": "dialog"})", "s:1: \"button\" must be a whole number from 0 to 1000"},
        {R"({"at": 1, "event": "dialog", "button": -1})", "s:1: \"button\" must be a whole number from 0 to 1000"},
        {R"({"at": 1, "event": "dialog", "button": 1, "text": 5})", "s:1: \"text\" must be a string"},
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(player.load(script, "s"), expected) << script;
}

}  // namespace
}  // namespace zarvel::cli
