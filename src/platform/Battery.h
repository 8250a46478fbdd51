#pragma once

#include "platform/NotificationCenter.h"

namespace zarvel::platform {

// The charging states the platform tells apart.
enum class BatteryState : int {
    Unknown = 0,
    Unplugged = 1,
    Charging = 2,
    Full = 3,
};

// Posted on the main thread, while battery monitoring is on, when the state or the level changes.
inline constexpr const char* kBatteryStateDidChange = "UIDeviceBatteryStateDidChangeNotification";
inline constexpr const char* kBatteryLevelDidChange = "UIDeviceBatteryLevelDidChangeNotification";

// The device's battery behind a device-wide monitoring switch: nothing is measured, and
// nothing posted, while the switch is off. A machine without a battery, or without the
// service that reads it, reads as state unknown.
class Battery {
public:
    explicit Battery(NotificationCenter& notifications) : notifications_(notifications) {}
    virtual ~Battery() = default;
    Battery(const Battery&) = delete;
    Battery& operator=(const Battery&) = delete;

    bool isBatteryMonitoringEnabled() const { return monitoring_; }
    void setBatteryMonitoringEnabled(bool enabled)
    {
        if (enabled == monitoring_)
            return;
        monitoring_ = enabled;
        if (enabled)
            startMonitoring();
        else
            stopMonitoring();
    }

    // Unknown while monitoring is off.
    BatteryState batteryState() const { return monitoring_ ? currentState() : BatteryState::Unknown; }
    // The charge as a fraction from 0 to 1; -1 when not available (and while monitoring is off).
    float batteryLevel() const { return monitoring_ ? currentLevel() : -1.0f; }

protected:
    virtual void startMonitoring() = 0;
    virtual void stopMonitoring() = 0;

    // The readings as the backend last reported them.
    BatteryState currentState() const { return state_; }
    float currentLevel() const { return level_; }

    // Backends report their readings here; what changed is posted (state first), and
    // observers hear of it only while monitoring is on.
    void report(BatteryState state, float level)
    {
        bool stateChanged = state != state_;
        bool levelChanged = level != level_;
        state_ = state;
        level_ = level;
        if (stateChanged && monitoring_)
            notifications_.post(kBatteryStateDidChange);
        if (levelChanged && monitoring_)
            notifications_.post(kBatteryLevelDidChange);
    }
    // Back to "nothing measured", without telling anyone (monitoring is being switched off).
    void forgetReadings()
    {
        state_ = BatteryState::Unknown;
        level_ = -1.0f;
    }

private:
    NotificationCenter& notifications_;
    bool monitoring_ = false;
    BatteryState state_ = BatteryState::Unknown;
    float level_ = -1.0f;
};

}  // namespace zarvel::platform
