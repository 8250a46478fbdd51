#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Device.h"
#include "platform/MainLoopTimers.h"
#include "platform/linux/GioFileTypes.h"
#include "platform/linux/IioAccelerometer.h"
#include "platform/linux/NetworkManagerReachability.h"
#include "platform/linux/UPowerBattery.h"

namespace zarvel::platform::linux_backend {

// The machine the app runs on. Orientation is unknown (0) until the sensor service comes
// with its own feature; the log is the one handed in (stderr, echoed to stdout headless).
class LinuxDevice : public Device {
public:
    LinuxDevice(Log& log, std::string appId, std::filesystem::path dataFolder,
                std::filesystem::path systemRoot = "/");

    Log& log() override { return log_; }
    NotificationCenter& notifications() override { return notifications_; }
    DeviceProperties properties() override;
    int orientation() override { return 0; }
    void beginGeneratingDeviceOrientationNotifications() override {}
    FileTypes& fileTypes() override { return fileTypes_; }
    Battery& battery() override { return battery_; }
    ReachabilityMonitor& reachability() override { return reachability_; }
    Accelerometer& accelerometer() override { return accelerometer_; }
    Timers& timers() override { return timers_; }

private:
    Log& log_;
    std::string appId_;
    std::filesystem::path dataFolder_;
    std::filesystem::path systemRoot_;
    NotificationCenter notifications_;
    GioFileTypes fileTypes_;
    UPowerBattery battery_{notifications_, log_};
    // Connects to NetworkManager at once, so the first page load finds the type known.
    NetworkManagerReachability reachability_{notifications_, log_};
    IioAccelerometer accelerometer_{systemRoot_ / "sys/bus/iio/devices"};
    MainLoopTimers timers_;
    // Read once: none of it changes while the app runs.
    std::optional<DeviceProperties> properties_;
};

}  // namespace zarvel::platform::linux_backend
