#pragma once

#include <cstdint>
#include <string>

#include "bridge/ZVPlugin.h"

namespace zarvel {

// Streams acceleration samples into the page: while running, every sample of the device's
// accelerometer is handed to navigator.accelerometer._onAccelUpdate. `start` sets the
// interval and starts the stream, `stop` ends it; neither is answered.
class ZVAccelerometer : public ZVPlugin, public platform::AccelerometerDelegate {
public:
    static constexpr int32_t kDefaultIntervalMs = 100;
    static constexpr int32_t kShortestIntervalMs = 40;
    static constexpr int32_t kLongestIntervalMs = 1000;

    using ZVPlugin::ZVPlugin;
    // Gives the delegate role back, so the accelerometer never calls a plugin that is gone.
    ~ZVAccelerometer() override;

    // Option "frequency": the interval in milliseconds between samples.
    void start(Value& arguments, Value& options);
    void stop(Value& arguments, Value& options);

    void accelerometer(platform::Accelerometer& accelerometer, const platform::Acceleration& acceleration) override;

    bool isRunning() const { return isRunning_; }
    // The interval the options ask for, in milliseconds, after the defaults and bounds.
    static int32_t intervalMilliseconds(const Value& options);
    // The script that hands one sample to the page.
    static std::string sampleScript(const platform::Acceleration& acceleration);

protected:
    const ActionTable& actions() const override;

private:
    bool isRunning_ = false;
};

}  // namespace zarvel
