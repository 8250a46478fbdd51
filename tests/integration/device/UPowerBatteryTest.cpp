/*
 * Tests UPowerBattery's mapping of UPower device states to platform battery states. It also runs
 * the ZVBattery plugin against a dbusmock UPower: the first reading, a level change, plugging in
 * and stopping each produce callbacks. Two further cases cover no UPower at all and stopping
 * before UPower has answered. The backend's values are read through the display device, the object
 * that SetDeviceProperties changes.
 */
#include "integration/device/DeviceTestSupport.h"
#include "plugins/device/ZVBattery.h"

namespace zarvel {
namespace {

using platform::BatteryState;
using platform::linux_backend::UPowerBattery;
using test_support::MockService;
using test_support::runUntil;

constexpr const char* kDisplayDevice = "/org/freedesktop/UPower/devices/DisplayDevice";

TEST(UPowerStateTest, UPowerStatesMapToThePlatformStates)
{
    // Each tuple is a UPower state, whether a battery is present and the expected state: pending
    // charge counts as Charging, empty and pending discharge as Unplugged, and an absent battery
    // is Unknown whatever its state.
    const std::vector<std::tuple<UpDeviceState, bool, BatteryState>> cases = {
        {UP_DEVICE_STATE_UNKNOWN, true, BatteryState::Unknown},
        {UP_DEVICE_STATE_CHARGING, true, BatteryState::Charging},
        {UP_DEVICE_STATE_PENDING_CHARGE, true, BatteryState::Charging},
        {UP_DEVICE_STATE_FULLY_CHARGED, true, BatteryState::Full},
        {UP_DEVICE_STATE_DISCHARGING, true, BatteryState::Unplugged},
        {UP_DEVICE_STATE_EMPTY, true, BatteryState::Unplugged},
        {UP_DEVICE_STATE_PENDING_DISCHARGE, true, BatteryState::Unplugged},
        // No battery present: whatever UPower says of its state.
        {UP_DEVICE_STATE_DISCHARGING, false, BatteryState::Unknown},
    };
    for (const auto& [state, present, expected] : cases)
        EXPECT_EQ(UPowerBattery::stateFor(state, present), expected) << state << " present " << present;
}

class UPowerBatteryTest : public test_support::LinuxPluginTest {
protected:
    void SetUp() override
    {
        if (!test_support::dbusmockInstalled())
            GTEST_SKIP() << "python3-dbusmock is not installed (apt-get install python3-dbusmock): no UPower mock";
    }

    // UPower with one battery on discharge at 30 %, shown by the display device.
    std::unique_ptr<MockService> upowerOnBattery()
    {
        auto upower = std::make_unique<MockService>("org.freedesktop.UPower", "/org/freedesktop/UPower", "upower",
                                                    R"({"OnBattery": true})");
        upower->call("AddDischargingBattery", {"mock_BAT", "Mock Battery", "30.0", "1200"});
        // The display device is set to a 30 % level to match the battery, so the first reading is
        // 30 %.
        upower->call("SetupDisplayDevice", {"2", "2", "30.0", "40.0", "80.0", "2.5", "3600", "0", "true",
                                            "battery-low", "3"});
        return upower;
    }

    // The downcast relies on device() carrying the UPower backend on this platform.
    UPowerBattery& battery() { return static_cast<UPowerBattery&>(device().battery()); }
};

TEST_F(UPowerBatteryTest, LevelChangesAndPluggingInReachTheBatteryCallback)
{
    auto upower = upowerOnBattery();
    auto plugin = make<ZVBattery>();
    perform(*plugin, "start:withDict:", R"(["B1"])");
    ASSERT_TRUE(runUntil([&] { return battery().hasAnswered(); }));
    EXPECT_EQ(battery().batteryState(), BatteryState::Unplugged);
    // batteryLevel is a fraction while the callback reports percent: 30 % reads 0.3f here and 30.0
    // in the message.
    EXPECT_FLOAT_EQ(battery().batteryLevel(), 0.3f);
    // The first reading is a change from "unknown".
    ASSERT_FALSE(evaluations().empty());
    EXPECT_EQ(callbackResult(evaluations().back())["message"],
              (Value{{"isPlugged", false}, {"level", 30.0}}));

    size_t seen = evaluations().size();
    // Only the display device's Percentage changes, which reaches the backend as a property
    // update.
    upower->call("SetDeviceProperties", {kDisplayDevice, "{'Percentage': <15.0>}"});
    ASSERT_TRUE(waitForEvaluations(seen + 1));
    Value levelChange = callbackResult(evaluations().back());
    // The level reads as the platform gives it, without single-precision noise.
    EXPECT_EQ(levelChange["message"]["level"].get<double>(), 15.0);
    EXPECT_EQ(levelChange["message"]["isPlugged"], false);
    // keepCallback true keeps B1 alive for further updates.
    EXPECT_EQ(levelChange["keepCallback"], true);

    seen = evaluations().size();
    // State 1 must read as Charging and isPlugged true.
    upower->call("SetDeviceProperties", {kDisplayDevice, "{'State': <uint32 1>}"});
    ASSERT_TRUE(waitForEvaluations(seen + 1));
    EXPECT_EQ(callbackResult(evaluations().back())["message"]["isPlugged"], true);
    EXPECT_EQ(battery().batteryState(), BatteryState::Charging);

    seen = evaluations().size();
    perform(*plugin, "stop:withDict:", R"(["S1"])");
    // No wait: stop evaluates its closing status within perform, exactly one evaluation with
    // keepCallback false.
    ASSERT_EQ(evaluations().size(), seen + 1);
    EXPECT_EQ(callbackResult(evaluations().back())["keepCallback"], false);
    EXPECT_FALSE(battery().isBatteryMonitoringEnabled());
}

TEST_F(UPowerBatteryTest, WithoutUPowerTheStateIsUnknownAndNothingIsSent)
{
    auto plugin = make<ZVBattery>();
    perform(*plugin, "start:withDict:", R"(["B1"])");
    ASSERT_TRUE(runUntil([&] { return battery().hasAnswered(); }));
    EXPECT_EQ(battery().batteryState(), BatteryState::Unknown);
    // Without a reading the level is -1.0f, and the plugin's status reports it as null.
    EXPECT_EQ(battery().batteryLevel(), -1.0f);
    EXPECT_EQ(plugin->getBatteryStatus().dump(), R"({"isPlugged":false,"level":null})");
    // The state stays Unknown, so there is no change to send.
    EXPECT_TRUE(evaluations().empty());
}

TEST_F(UPowerBatteryTest, StoppingBeforeUPowerAnswersCancelsTheSession)
{
    auto upower = upowerOnBattery();
    auto plugin = make<ZVBattery>();
    perform(*plugin, "start:withDict:", R"(["B1"])");
    perform(*plugin, "stop:withDict:", R"(["S1"])");
    // The plugin is destroyed before UPower's answer can arrive.
    plugin.reset();
    // The cancelled connection's answer comes later and must find nothing to touch.
    test_support::runFor(std::chrono::milliseconds(300));
    // The 300 ms give the late reply time to arrive; hasAnswered stays false, so the cancelled
    // reply was not applied.
    EXPECT_FALSE(battery().hasAnswered());
    EXPECT_EQ(evaluations().size(), 1u) << "only the closing status of the stop";
}

}  // namespace
}  // namespace zarvel
