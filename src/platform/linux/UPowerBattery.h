#pragma once

#include <libupower-glib/upower.h>

#include "platform/Battery.h"
#include "platform/Log.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

// The battery as UPower's display device shows it (the one composite battery the desktop
// shows). Monitoring on starts a session that connects to UPower and follows the display
// device's properties; monitoring off cancels it. Without UPower, or without a battery
// present, the state is unknown.
class UPowerBattery : public Battery {
public:
    UPowerBattery(NotificationCenter& notifications, Log& log);
    ~UPowerBattery() override;

    // Whether the monitoring session has its first reading (or knows there is none).
    bool hasAnswered() const { return answered_; }

    // UPower's state (UpDeviceState) and presence in the platform's terms.
    static BatteryState stateFor(UpDeviceState state, bool present);

protected:
    void startMonitoring() override;
    void stopMonitoring() override;

private:
    static void onClientReady(GObject* source, GAsyncResult* result, gpointer self);
    static void onDeviceNotify(GObject* device, GParamSpec* property, gpointer self);
    void watchDisplayDevice(UpClient* client);
    void readDisplayDevice();
    // Shows what the readings are now, posting each change.
    void show(BatteryState state, float level);
    void fail(const char* what, const GError* error);

    Log& log_;
    GRef<GCancellable> cancellable_;
    GRef<UpClient> client_;
    GRef<UpDevice> displayDevice_;
    gulong notifyHandler_ = 0;
    bool answered_ = false;
};

}  // namespace zarvel::platform::linux_backend
