/*
 * Tests the ZVAccelerometer and ZVMotion plugins against a simulated device using the
 * DevicePluginTest fixture. make creates a plugin, perform runs a named action with a JSON
 * argument list and optional options, and evaluations lists the scripts sent to the web view. The
 * accelerometer tests cover the interval taken from frequency, sample formatting, repeated starts,
 * stopping and destruction. The motion tests cover availability queries, which are answered by
 * evaluating a page expression.
 */
#include "plugins/device/ZVAccelerometer.h"
#include "plugins/device/ZVMotion.h"
#include "unit/plugins/DevicePluginFixture.h"

namespace zarvel {
namespace {

using platform::Acceleration;

class AccelerometerTest : public testing::DevicePluginTest {};

TEST_F(AccelerometerTest, StartSetsTheIntervalFromFrequency)
{
    // frequency is read as milliseconds between samples and becomes frequency/1000 seconds, held
    // between 0.04 and 1.0. For example, 250 gives 0.25 and 5000 gives 1.0. Missing, null or zero
    // values give 0.1, negatives and values up to 40 give 0.04, and a numeric string is accepted.
    const std::vector<std::pair<const char*, double>> cases = {
        {nullptr, 0.1},
        {R"({})", 0.1},
        {R"({"frequency": null})", 0.1},
        {R"({"frequency": 0})", 0.1},
        {R"({"frequency": 10})", 0.04},
        {R"({"frequency": -20})", 0.04},
        {R"({"frequency": 39})", 0.04},
        {R"({"frequency": 40})", 0.04},
        {R"({"frequency": 250})", 0.25},
        {R"({"frequency": "250"})", 0.25},
        {R"({"frequency": 1000})", 1.0},
        {R"({"frequency": 5000})", 1.0},
    };
    // One plugin serves every case, so each start replaces the previous interval.
    auto accelerometer = make<ZVAccelerometer>();
    for (const auto& [options, seconds] : cases) {
        perform(*accelerometer, "start:withDict:", R"(["A1"])", options);
        EXPECT_DOUBLE_EQ(device.accelerometer().updateInterval(), seconds) << (options ? options : "absent");
    }
    // start gives the page no callback result, so no script is ever evaluated.
    EXPECT_TRUE(evaluations().empty()) << "start is never answered";
}

TEST_F(AccelerometerTest, SamplesAreWrittenWithSixDecimals)
{
    // Values are printed with six decimals, so 1.0000004 rounds to 1.000000 and -0.0000006 rounds
    // to -0.000001.
    const std::vector<std::pair<Acceleration, std::string>> cases = {
        {{0.5, -0.25, -1}, "navigator.accelerometer._onAccelUpdate(0.500000,-0.250000,-1.000000);"},
        {{0, 0, 0}, "navigator.accelerometer._onAccelUpdate(0.000000,0.000000,0.000000);"},
        {{1.0000004, -0.0000006, 12345.6789}, "navigator.accelerometer._onAccelUpdate(1.000000,-0.000001,12345.678900);"},
    };
    auto accelerometer = make<ZVAccelerometer>();
    perform(*accelerometer, "start:withDict:", R"(["A1"])");
    for (const auto& [sample, script] : cases) {
        // The list is cleared before each sample so each case sees only its own script.
        view->evaluations.clear();
        device.simAccelerometer.sample(sample);
        EXPECT_EQ(evaluations(), std::vector<std::string>{script});
    }
}

TEST_F(AccelerometerTest, TwoStartsKeepOneDelegateAndApplyTheSecondInterval)
{
    auto accelerometer = make<ZVAccelerometer>();
    perform(*accelerometer, "start:withDict:", R"(["A1"])", R"({"frequency": 100})");
    perform(*accelerometer, "start:withDict:", R"(["A2"])", R"({"frequency": 500})");
    // The second start does not restart the sensor, but it does apply 500 ms as 0.5 s; one sample
    // giving one script shows only one delegate is registered.
    EXPECT_EQ(device.simAccelerometer.starts, 1);
    EXPECT_EQ(device.accelerometer().delegate(), accelerometer.get());
    EXPECT_DOUBLE_EQ(device.accelerometer().updateInterval(), 0.5);
    device.simAccelerometer.sample({1, 2, 3});
    EXPECT_EQ(evaluations().size(), 1u);
}

TEST_F(AccelerometerTest, StopEndsTheStreamKeepsTheIntervalAndIgnoresLateSamples)
{
    auto accelerometer = make<ZVAccelerometer>();
    perform(*accelerometer, "start:withDict:", R"(["A1"])", R"({"frequency": 200})");
    perform(*accelerometer, "stop:withDict:", R"(["A2"])");
    EXPECT_FALSE(accelerometer->isRunning());
    EXPECT_EQ(device.accelerometer().delegate(), nullptr);
    // Stopping releases the delegate and stops the sensor once, but keeps the 0.2 s interval set
    // by frequency 200.
    EXPECT_EQ(device.simAccelerometer.stops, 1);
    EXPECT_DOUBLE_EQ(device.accelerometer().updateInterval(), 0.2);

    // With no delegate, this sample reaches nothing; the direct call that follows must also be
    // dropped because the plugin is no longer running.
    device.simAccelerometer.sample({1, 2, 3});
    // A sample already on its way when the stream stopped.
    accelerometer->accelerometer(device.accelerometer(), {1, 2, 3});
    EXPECT_TRUE(evaluations().empty());
}

TEST_F(AccelerometerTest, ARunningPluginGivesUpTheDelegateWhenDestroyed)
{
    auto accelerometer = make<ZVAccelerometer>();
    perform(*accelerometer, "start:withDict:", R"(["A1"])");
    // Destroying a running plugin clears the delegate, so later samples produce no script.
    accelerometer.reset();
    EXPECT_EQ(device.accelerometer().delegate(), nullptr);
    device.simAccelerometer.sample({1, 2, 3});
    EXPECT_TRUE(evaluations().empty());
}

class MotionTest : public testing::DevicePluginTest {};

TEST_F(MotionTest, QueriesAreYesOnlyWhenThePageAnswersExactlyTrue)
{
    struct Case {
        std::optional<std::string> answer;  // none: the evaluation fails
        bool expected;
    };
    // Only the exact text "true" counts; empty text, uppercase, a trailing space and a failed
    // evaluation all answer false.
    const std::vector<Case> cases = {
        {"true", true}, {"false", false}, {"", false}, {"TRUE", false}, {"true ", false}, {std::nullopt, false},
    };
    auto motion = make<ZVMotion>();
    using Query = void (ZVMotion::*)(ZVMotion::Answer);
    const std::vector<std::pair<Query, std::string>> queries = {
        {&ZVMotion::deviceMotionAvailable, "window.DeviceMotionEvent != undefined"},
        {&ZVMotion::deviceOrientationAvailable, "window.DeviceOrientationEvent != undefined"},
    };
    for (const auto& [query, expression] : queries) {
        for (const auto& c : cases) {
            // Either the expression is set up to return the case's text, or the next evaluation is
            // made to fail.
            if (c.answer)
                view->answer(expression, *c.answer);
            else
                view->failNextEvaluation();
            // answered stays empty if the callback never runs, so a missing answer fails the check
            // instead of passing as false.
            std::optional<bool> answered;
            ((*motion).*query)([&answered](bool available) { answered = available; });
            EXPECT_EQ(answered, c.expected) << expression << " answered " << c.answer.value_or("(failure)");
            // Each query must have evaluated exactly its own expression, checked against the last
            // script sent.
            EXPECT_EQ(view->evaluations.back(), expression);
        }
    }
}

TEST_F(MotionTest, HasNoPageActionsAndItsStartHooksDoNothing)
{
    auto motion = make<ZVMotion>();
    motion->startDeviceMotionEvents();
    motion->startDeviceOrientationEvents();
    // ZVMotion has no start:withDict: action, and its start hooks evaluate no script.
    EXPECT_FALSE(motion->hasAction("start:withDict:"));
    EXPECT_TRUE(evaluations().empty());
}

}  // namespace
}  // namespace zarvel
