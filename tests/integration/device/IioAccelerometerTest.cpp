/*
 * Tests the sysfs accelerometer reader against a fake IIO device tree in a temporary folder:
 * direct reads, per-axis scale with a shared offset, timed delivery to a delegate on the main
 * loop, and the case with no accelerometer. The final test drives the same tree through the
 * accelerometer plugin on LinuxDevice, rooted in a temporary system root, and checks the script
 * sent to the page. The expected values follow from kScale: 1024 raw units give 1 g.
 */
#include "integration/device/DeviceTestSupport.h"
#include "plugins/device/ZVAccelerometer.h"

namespace zarvel {
namespace {

using platform::Acceleration;
using platform::linux_backend::IioAccelerometer;
using test_support::runUntil;
using testing::writeFile;

namespace fs = std::filesystem;

// The scale that makes 1024 raw units one standard gravity.
constexpr const char* kScale = "0.009576806640625\n";

// A fake sysfs: a light sensor first (no acceleration channels), then the accelerometer.
void writeIioTree(const fs::path& devices)
{
    // The first device has no acceleration channels, so the reader must skip it and find device1.
    writeFile(devices / "iio:device0/name", "als\n");
    writeFile(devices / "iio:device0/in_illuminance_raw", "300\n");
    writeFile(devices / "iio:device1/name", "accel_3d\n");
    // With 1024 units per g, raw values 512, -256 and -1024 give 0.5, -0.25 and -1.0.
    writeFile(devices / "iio:device1/in_accel_x_raw", "512\n");
    writeFile(devices / "iio:device1/in_accel_y_raw", "-256\n");
    writeFile(devices / "iio:device1/in_accel_z_raw", "-1024\n");
    writeFile(devices / "iio:device1/in_accel_scale", kScale);
}

class Recorder : public platform::AccelerometerDelegate {
public:
    void accelerometer(platform::Accelerometer&, const Acceleration& sample) override { samples.push_back(sample); }
    std::vector<Acceleration> samples;
};

class IioAccelerometerTest : public ::testing::Test {
protected:
    testing::TempFolder root;
};

TEST_F(IioAccelerometerTest, ReadsTheRawAxesScaledToG)
{
    writeIioTree(root.path());
    IioAccelerometer accelerometer(root.path());
    auto sample = accelerometer.read();
    ASSERT_TRUE(sample);
    EXPECT_DOUBLE_EQ(sample->x, 0.5);
    EXPECT_DOUBLE_EQ(sample->y, -0.25);
    EXPECT_DOUBLE_EQ(sample->z, -1.0);
}

TEST_F(IioAccelerometerTest, AnAxisOwnScaleAndTheSharedOffsetApply)
{
    writeIioTree(root.path());
    // The offset is added before scaling. x: (512 + 512) at twice the scale is 2048 / 1024 = 2.0.
    // y: (-256 + 512) / 1024 = 0.25. z: (-1024 + 512) / 1024 = -0.5.
    writeFile(root.path() / "iio:device1/in_accel_x_scale", "0.01915361328125\n");  // twice the shared scale
    writeFile(root.path() / "iio:device1/in_accel_offset", "512\n");
    auto sample = IioAccelerometer(root.path()).read();
    ASSERT_TRUE(sample);
    EXPECT_DOUBLE_EQ(sample->x, 2.0);
    EXPECT_DOUBLE_EQ(sample->y, 0.25);
    EXPECT_DOUBLE_EQ(sample->z, -0.5);
}

TEST_F(IioAccelerometerTest, SamplesComeOnTheMainLoopAtTheIntervalUntilTheDelegateGoes)
{
    writeIioTree(root.path());
    IioAccelerometer accelerometer(root.path());
    Recorder recorder;
    // The interval is in seconds. It is set before the delegate, so sampling starts at 40 ms.
    accelerometer.setUpdateInterval(0.04);
    accelerometer.setDelegate(&recorder);
    EXPECT_TRUE(recorder.samples.empty()) << "the first sample comes after one interval";
    ASSERT_TRUE(runUntil([&] { return recorder.samples.size() >= 1; }));
    // Changing the raw file while running shows that every tick reads the files again: 1024 units
    // give z = 1.0.
    writeFile(root.path() / "iio:device1/in_accel_z_raw", "1024\n");
    ASSERT_TRUE(runUntil([&] { return recorder.samples.back().z == 1.0; }));

    // Clearing the delegate must stop the timer. 150 ms is several intervals without a new sample.
    accelerometer.setDelegate(nullptr);
    size_t count = recorder.samples.size();
    test_support::runFor(std::chrono::milliseconds(150));
    EXPECT_EQ(recorder.samples.size(), count);
}

TEST_F(IioAccelerometerTest, WithoutAnAccelerometerThereAreNoSamplesAndNoError)
{
    writeFile(root.path() / "iio:device0/in_illuminance_raw", "300\n");
    // The first root has only a light sensor. The second does not exist at all. Neither may give
    // samples or raise an error.
    for (const fs::path& where : {root.path(), root.path() / "missing"}) {
        IioAccelerometer accelerometer(where);
        Recorder recorder;
        accelerometer.setUpdateInterval(0.04);
        accelerometer.setDelegate(&recorder);
        test_support::runFor(std::chrono::milliseconds(150));
        EXPECT_TRUE(recorder.samples.empty());
        EXPECT_FALSE(accelerometer.read());
        accelerometer.setDelegate(nullptr);
    }
}

class AccelerometerOnLinuxTest : public test_support::LinuxPluginTest {
protected:
    // This is set in the constructor so the root is in place before device() first builds the
    // LinuxDevice.
    AccelerometerOnLinuxTest() { systemRoot_ = systemRoot.path(); }
    testing::TempFolder systemRoot;
};

TEST_F(AccelerometerOnLinuxTest, ThePageReceivesTheSamplesOfTheSysfsDevice)
{
    writeIioTree(systemRoot.path() / "sys/bus/iio/devices");
    auto plugin = make<ZVAccelerometer>();
    perform(*plugin, "start:withDict:", R"(["A1"])", R"({"frequency": 40})");
    ASSERT_TRUE(waitForEvaluations(2));
    // The page receives the axes with six decimals, in x, y, z order, with the same values as the
    // direct read.
    EXPECT_EQ(evaluations()[0], "navigator.accelerometer._onAccelUpdate(0.500000,-0.250000,-1.000000);");
    perform(*plugin, "stop:withDict:", R"(["A2"])");
    size_t count = evaluations().size();
    test_support::runFor(std::chrono::milliseconds(150));
    EXPECT_EQ(evaluations().size(), count);
}

}  // namespace
}  // namespace zarvel
