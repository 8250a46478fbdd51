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
    virtual BatteryState currentState() const = 0;
    virtual float currentLevel() const = 0;

    // Backends report their changes here; observers hear of them only while monitoring is on.
    void postStateChange()
    {
        if (monitoring_)
            notifications_.post(kBatteryStateDidChange);
    }
    void postLevelChange()
    {
        if (monitoring_)
            notifications_.post(kBatteryLevelDidChange);
    }

private:
    NotificationCenter& notifications_;
    bool monitoring_ = false;
};

}  // namespace zarvel::platform
