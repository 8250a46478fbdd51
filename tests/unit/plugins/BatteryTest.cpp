/*
 * Checks the battery plugin against the simulated device. startedBattery issues start with a
 * callback id, and after that each simBattery.set acts as a platform change notification. Tests
 * read either getBatteryStatus directly or the callback scripts the sim view records. They rely on
 * start enabling monitoring, and on stop or destruction disabling it and sending one closing
 * answer.
 */
#include "plugins/device/ZVBattery.h"
#include "unit/plugins/DevicePluginFixture.h"

namespace zarvel {
namespace {

using platform::BatteryState;

class BatteryTest : public testing::DevicePluginTest {
protected:
    std::shared_ptr<ZVBattery> startedBattery(const char* callbackId = "B1")
    {
        auto battery = make<ZVBattery>();
        // Builds the one-element argument array ["<id>"], so the id becomes the callback for every
        // later change.
        perform(*battery, "start:withDict:", (std::string("[\"") + callbackId + "\"]").c_str());
        return battery;
    }
};

TEST_F(BatteryTest, StatusFollowsThePlatformReadings)
{
    struct Case {
        BatteryState state;
        float level;
        const char* expected;
    };
    // Charging and Full both count as plugged. The level is the platform fraction times 100, so
    // 0.25 gives 25.0, and a negative fraction gives null.
    const std::vector<Case> cases = {
        {BatteryState::Unplugged, 0.5f, R"({"isPlugged":false,"level":50.0})"},
        {BatteryState::Charging, 0.25f, R"({"isPlugged":true,"level":25.0})"},
        {BatteryState::Full, 1.0f, R"({"isPlugged":true,"level":100.0})"},
        {BatteryState::Unplugged, 0.0f, R"({"isPlugged":false,"level":0.0})"},
        // Unknown state: no level, whatever the platform says; not plugged.
        {BatteryState::Unknown, 0.7f, R"({"isPlugged":false,"level":null})"},
        // Level not available.
        {BatteryState::Charging, -1.0f, R"({"isPlugged":true,"level":null})"},
    };
    auto battery = startedBattery();
    for (const auto& c : cases) {
        device.simBattery.set(c.state, c.level);
        EXPECT_EQ(battery->getBatteryStatus().dump(), c.expected) << c.expected;
    }
}

TEST_F(BatteryTest, LevelIsThePercentageThePlatformMeasuredWithoutSinglePrecisionNoise)
{
    auto battery = startedBattery();
    // Each fraction must print as the short percentage: 0.155f gives 15.5, not the extra digits a
    // single-precision product would carry.
    const std::vector<std::pair<float, std::string>> cases = {
        {0.15f, "15.0"}, {0.155f, "15.5"}, {0.3333f, "33.33"}, {0.07f, "7.0"}, {0.999f, "99.9"},
    };
    for (const auto& [level, text] : cases) {
        device.simBattery.set(BatteryState::Unplugged, level);
        EXPECT_EQ(battery->getBatteryStatus()["level"].dump(), text) << level;
    }
}

TEST_F(BatteryTest, NoStatusAtStartThenEveryChangeKeepsTheCallback)
{
    device.simBattery.set(BatteryState::Unplugged, 0.55f);
    auto battery = startedBattery("B1");
    EXPECT_TRUE(device.battery().isBatteryMonitoringEnabled());
    // Starting answers nothing by itself. Only the two later changes produce scripts, each with
    // keepCallback true so the page keeps its callback.
    EXPECT_TRUE(evaluations().empty());

    device.simBattery.set(BatteryState::Unplugged, 0.5f);
    device.simBattery.set(BatteryState::Charging, 0.5f);
    EXPECT_EQ(evaluations(),
              (std::vector<std::string>{
                  R"(Zarvel.callbackSuccess('B1',{"status":1,"message":{"isPlugged":false,"level":50.0},"keepCallback":true});)",
                  R"(Zarvel.callbackSuccess('B1',{"status":1,"message":{"isPlugged":true,"level":50.0},"keepCallback":true});)",
              }));
}

TEST_F(BatteryTest, StopClosesTheBatteryCallbackAndEndsMonitoring)
{
    device.simBattery.set(BatteryState::Full, 1.0f);
    auto battery = startedBattery("B1");
    perform(*battery, "stop:withDict:", R"(["S1"])");
    // Stop closes the start callback B1 with the current status and keepCallback false; S1 itself
    // gets no answer.
    EXPECT_EQ(evaluations(),
              std::vector<std::string>{
                  R"(Zarvel.callbackSuccess('B1',{"status":1,"message":{"isPlugged":true,"level":100.0},"keepCallback":false});)"});
    EXPECT_FALSE(battery->callbackId());
    EXPECT_FALSE(device.battery().isBatteryMonitoringEnabled());

    device.simBattery.set(BatteryState::Unplugged, 0.9f);
    // The single entry is the closing answer, so the change after stop produced nothing.
    EXPECT_EQ(evaluations().size(), 1u);
}

TEST_F(BatteryTest, StopWithoutStartSendsNothing)
{
    auto battery = make<ZVBattery>();
    perform(*battery, "stop:withDict:", R"(["S1"])");
    EXPECT_TRUE(evaluations().empty());
    EXPECT_FALSE(device.battery().isBatteryMonitoringEnabled());
}

TEST_F(BatteryTest, ASecondStartMovesLaterAnswersWithoutClosingTheFirst)
{
    device.simBattery.set(BatteryState::Unplugged, 0.5f);
    auto battery = startedBattery("B1");
    perform(*battery, "start:withDict:", R"(["B2"])");
    // The second start neither answers B1 nor sends a status for B2.
    EXPECT_TRUE(evaluations().empty());

    device.simBattery.set(BatteryState::Unplugged, 0.4f);
    ASSERT_EQ(evaluations().size(), 1u);
    // rfind at position 0 checks that the script starts with the B2 callback.
    EXPECT_EQ(evaluations()[0].rfind("Zarvel.callbackSuccess('B2',", 0), 0u) << evaluations()[0];
}

TEST_F(BatteryTest, EachChangeNotificationIsPassedOnAsItComes)
{
    // Plugging in changes the state and the level at once: two notifications, two answers.
    device.simBattery.set(BatteryState::Unplugged, 0.5f);
    auto battery = startedBattery("B1");
    device.simBattery.set(BatteryState::Charging, 0.51f);
    EXPECT_EQ(evaluations().size(), 2u);
}

TEST_F(BatteryTest, RestartedMonitoringAnswersEachChangeOnce)
{
    device.simBattery.set(BatteryState::Unplugged, 0.5f);
    auto battery = startedBattery("B1");
    for (const char* restart : {R"(["B2"])", R"(["B3"])"}) {
        perform(*battery, "stop:withDict:", R"(["S"])");
        perform(*battery, "start:withDict:", restart);
    }
    // Counted after the restarts, so only the answers to the following change are measured.
    // Getting exactly one shows that stopping and starting leaves no earlier observer still
    // answering.
    size_t before = evaluations().size();
    device.simBattery.set(BatteryState::Unplugged, 0.4f);
    ASSERT_EQ(evaluations().size(), before + 1);
    EXPECT_EQ(evaluations().back().rfind("Zarvel.callbackSuccess('B3',", 0), 0u) << evaluations().back();
}

TEST_F(BatteryTest, DestructionSendsTheClosingStatus)
{
    device.simBattery.set(BatteryState::Unplugged, 0.5f);
    auto battery = startedBattery("B1");
    // Releasing the only shared_ptr destroys the plugin, which must send B1 its closing status and
    // turn monitoring off.
    battery.reset();
    EXPECT_EQ(evaluations(),
              std::vector<std::string>{
                  R"(Zarvel.callbackSuccess('B1',{"status":1,"message":{"isPlugged":false,"level":50.0},"keepCallback":false});)"});
    EXPECT_FALSE(device.battery().isBatteryMonitoringEnabled());
}

}  // namespace
}  // namespace zarvel
