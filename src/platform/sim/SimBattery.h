#pragma once

#include "platform/Battery.h"

namespace zarvel::platform::sim {

// A battery that reads what the test (or a scripted event) sets.
class SimBattery : public Battery {
public:
    using Battery::Battery;

    // Sets the readings and posts what changed (state first), while monitoring is on.
    void set(BatteryState state, float level)
    {
        bool stateChanged = state != state_;
        bool levelChanged = level != level_;
        state_ = state;
        level_ = level;
        if (stateChanged)
            postStateChange();
        if (levelChanged)
            postLevelChange();
    }
    BatteryState state() const { return state_; }
    float level() const { return level_; }

protected:
    void startMonitoring() override {}
    void stopMonitoring() override {}
    BatteryState currentState() const override { return state_; }
    float currentLevel() const override { return level_; }

private:
    BatteryState state_ = BatteryState::Unknown;
    float level_ = -1.0f;
};

}  // namespace zarvel::platform::sim
