#pragma once

#include <string>

#include "platform/AppFolders.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace zarvel::platform {

// One device: the platform areas the system talks to, chosen once at start-up
// (the Linux services, or the simulated device). Each area is an interface of its own.
// What the device says about itself.
struct DeviceProperties {
    std::string model;
    std::string systemVersion;
    std::string uniqueIdentifier;  // stable per app and machine, never a raw machine id
    std::string name;
};

// Device orientation numbers: 0 unknown, 1 portrait, 2 upside down, 3 landscape left,
// 4 landscape right, 5 face up, 6 face down.
inline constexpr const char* kDeviceOrientationDidChange = "UIDeviceOrientationDidChangeNotification";

class Device {
public:
    virtual ~Device() = default;

    virtual Log& log() = 0;
    virtual NotificationCenter& notifications() = 0;

    virtual DeviceProperties properties() = 0;
    virtual int orientation() = 0;
    // From now on, each change of orientation posts kDeviceOrientationDidChange.
    virtual void beginGeneratingDeviceOrientationNotifications() = 0;

    // The running app's folders (documents, temporary, the shell's own data), set once by
    // the host that runs on this device.
    const AppFolders& folders() const { return folders_; }
    void setFolders(AppFolders folders) { folders_ = std::move(folders); }

private:
    AppFolders folders_;
};

}  // namespace zarvel::platform
