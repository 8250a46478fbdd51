#pragma once

#include "platform/Battery.h"

namespace zarvel::platform::sim {

// A battery that reads what the test (or a scripted event) sets.
class SimBattery : public Battery {
public:
    using Battery::Battery;

    // Sets the readings and posts what changed (state first), while monitoring is on.
    void set(BatteryState state, float level) { report(state, level); }
    BatteryState state() const { return currentState(); }
    float level() const { return currentLevel(); }

protected:
    void startMonitoring() override {}
    void stopMonitoring() override {}
};

}  // namespace zarvel::platform::sim
