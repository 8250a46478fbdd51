#pragma once

#include <optional>
#include <string>

#include "bridge/ZVPlugin.h"

namespace zarvel {

// Battery status for the page: after `start` every change of the charge level or the
// charging state goes to the start's callback as {"level", "isPlugged"} with the callback
// kept registered; `stop` sends a last status that releases it. The native side applies no
// thresholds: low and critical levels are the page's business.
class ZVBattery : public ZVPlugin {
public:
    explicit ZVBattery(const PluginContext& context);
    // A callback still held gets its closing status.
    ~ZVBattery() override;

    void start(Value& arguments, Value& options);
    void stop(Value& arguments, Value& options);

    // Handler of both change notifications.
    void updateBatteryStatus(const platform::Notification& notification);
    // {"level": percent or null, "isPlugged": bool}, read from the platform now.
    Value getBatteryStatus();

    const std::optional<std::string>& callbackId() const { return callbackId_; }

protected:
    const ActionTable& actions() const override;

private:
    void answer(bool keepCallback);

    std::optional<std::string> callbackId_;
    platform::NotificationCenter::Subscription stateObservation_;
    platform::NotificationCenter::Subscription levelObservation_;
};

}  // namespace zarvel
