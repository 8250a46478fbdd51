#pragma once

#include "platform/Device.h"
#include "platform/sim/RecordingLog.h"

namespace zarvel::platform::sim {

// The simulated device: deterministic, scriptable from tests, needs no display or service.
class SimDevice : public Device {
public:
    Log& log() override { return *log_; }
    NotificationCenter& notifications() override { return notifications_; }
    DeviceProperties properties() override { return deviceProperties; }
    int orientation() override { return deviceOrientation; }
    void beginGeneratingDeviceOrientationNotifications() override { generatesOrientationNotifications = true; }

    RecordingLog& recordedLog() { return recorded_; }
    // Sends every line to another log as well as recording it (a real console, say).
    void setLog(Log& log) { log_ = &log; }

    // Turns the device; posts the change when notifications were begun.
    void rotate(int newOrientation)
    {
        deviceOrientation = newOrientation;
        if (generatesOrientationNotifications)
            notifications_.post(kDeviceOrientationDidChange);
    }

    DeviceProperties deviceProperties{"Zarvel Simulator", "1.0", "sim-0000", "Simulated Device"};
    int deviceOrientation = 1;
    bool generatesOrientationNotifications = false;

private:
    RecordingLog recorded_;
    Log* log_ = &recorded_;
    NotificationCenter notifications_;
};

}  // namespace zarvel::platform::sim
