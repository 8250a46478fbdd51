#include "plugins/device/ZVAccelerometer.h"

#include <charconv>
#include <limits>

#include "bridge/DictionaryExtension.h"
#include "bridge/Format.h"
#include "bridge/PluginFactory.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVAccelerometer);

namespace {

// printf's "%f" (fixed, six decimals), but always with a decimal point: the process runs
// under the user's locale, and a decimal comma would change the script's arguments.
std::string fixedSixDecimals(double value)
{
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.000000");
}

}  // namespace

ZVAccelerometer::~ZVAccelerometer()
{
    auto& accelerometer = device().accelerometer();
    if (accelerometer.delegate() == this)
        accelerometer.setDelegate(nullptr);
}

const ZVPlugin::ActionTable& ZVAccelerometer::actions() const
{
    static const ActionTable table = actionTable<ZVAccelerometer>({
        {"start:withDict:", &ZVAccelerometer::start},
        {"stop:withDict:", &ZVAccelerometer::stop},
    });
    return table;
}

int32_t ZVAccelerometer::intervalMilliseconds(const Value& options)
{
    // Absent, null and 0 all mean the default; anything else is bounded on both sides.
    constexpr Range unbounded{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    int32_t asked = integerValueForKey(options, "frequency", 0, unbounded);
    if (asked == 0)
        return kDefaultIntervalMs;
    return std::clamp(asked, kShortestIntervalMs, kLongestIntervalMs);
}

std::string ZVAccelerometer::sampleScript(const platform::Acceleration& acceleration)
{
    return formatText("navigator.accelerometer._onAccelUpdate(%f,%f,%f);",
                      {fixedSixDecimals(acceleration.x), fixedSixDecimals(acceleration.y),
                       fixedSixDecimals(acceleration.z)});
}

void ZVAccelerometer::start(Value&, Value& options)
{
    auto& accelerometer = device().accelerometer();
    // Set on every start, so a start while running changes the running stream's interval.
    accelerometer.setUpdateInterval(intervalMilliseconds(options) / 1000.0);
    if (!isRunning_) {
        accelerometer.setDelegate(this);
        isRunning_ = true;
    }
}

void ZVAccelerometer::stop(Value&, Value&)
{
    // The interval stays on the accelerometer as the last start set it.
    device().accelerometer().setDelegate(nullptr);
    isRunning_ = false;
}

void ZVAccelerometer::accelerometer(platform::Accelerometer&, const platform::Acceleration& acceleration)
{
    if (!isRunning_)
        return;
    writeJavascript(sampleScript(acceleration));
}

}  // namespace zarvel
