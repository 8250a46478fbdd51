/*
 * Tests how IioOrientationSensor maps iio-sensor-proxy orientation names to device orientation
 * numbers. It also tests how orientation changes reach device observers, with no sensor service
 * and with a dbusmock SensorProxy on the private bus.
 */
#include "integration/device/DeviceTestSupport.h"
#include "platform/linux/IioOrientationSensor.h"

namespace zarvel {
namespace {

using platform::linux_backend::IioOrientationSensor;
using test_support::MockService;
using test_support::runFor;
using test_support::runUntil;

TEST(IioOrientationNames, SensorNamesMapToDeviceOrientations)
{
    // Names map to 1 to 4; an unknown name or nullptr gives 0.
    EXPECT_EQ(IioOrientationSensor::deviceOrientation("normal"), 1);
    EXPECT_EQ(IioOrientationSensor::deviceOrientation("bottom-up"), 2);
    EXPECT_EQ(IioOrientationSensor::deviceOrientation("right-up"), 3);
    EXPECT_EQ(IioOrientationSensor::deviceOrientation("left-up"), 4);
    EXPECT_EQ(IioOrientationSensor::deviceOrientation("undefined"), 0);
    EXPECT_EQ(IioOrientationSensor::deviceOrientation(nullptr), 0);
}

class OrientationSensorTest : public test_support::LinuxPluginTest {
protected:
    // Subscribes before beginGeneratingDeviceOrientationNotifications, so the first notification
    // is counted; subscription_ keeps the observer alive for the test.
    void observe()
    {
        subscription_ = device().notifications().observe(platform::kDeviceOrientationDidChange,
                                                         [this](const auto&) { ++notifications; });
        device().beginGeneratingDeviceOrientationNotifications();
    }
    int notifications = 0;

private:
    platform::NotificationCenter::Subscription subscription_;
};

TEST_F(OrientationSensorTest, WithoutTheServiceTheOrientationIsUnknownAndObserversHearOnce)
{
    observe();
    // The first notification is not delivered inside
    // beginGeneratingDeviceOrientationNotifications.
    EXPECT_EQ(notifications, 0) << "start-up does not wait for the sensor";
    ASSERT_TRUE(runUntil([&] { return notifications == 1; }));
    // The extra 300 ms shows no second notification follows the single "unknown" one.
    runFor(std::chrono::milliseconds(300));
    EXPECT_EQ(device().orientation(), 0);
    EXPECT_EQ(notifications, 1);
}

TEST_F(OrientationSensorTest, SensorOrientationChangesReachTheDeviceObservers)
{
    if (!test_support::dbusmockInstalled())
        GTEST_SKIP() << "python3-dbusmock is not installed: no iio-sensor-proxy mock";
    MockService sensors("net.hadess.SensorProxy", "/net/hadess/SensorProxy", "iio-sensors-proxy",
                        R"({"has_accelerometer": true, "accelerometer_orientation": "normal"})");
    observe();
    ASSERT_TRUE(runUntil([&] { return device().orientation() == 1; }));
    // Counted after the first reading, so the check does not depend on how many notifications
    // start-up produced.
    int before = notifications;
    // Changing the mock's property stands in for the sensor turning; "left-up" must reach the
    // device as 4.
    sensors.call("SetInternalProperty", {"net.hadess.SensorProxy", "AccelerometerOrientation", "<'left-up'>"});
    ASSERT_TRUE(runUntil([&] { return device().orientation() == 4; }));
    EXPECT_GT(notifications, before);
}

}  // namespace
}  // namespace zarvel
