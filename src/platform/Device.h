#pragma once

#include <optional>
#include <string>

#include "platform/Accelerometer.h"
#include "platform/AppFolders.h"
#include "platform/Audio.h"
#include "platform/Battery.h"
#include "platform/Dialogs.h"
#include "platform/FileTypes.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/Timers.h"
#include "platform/UrlLoading.h"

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

    // The interface idiom: 0 phone, 1 tablet; none when the device cannot tell. A form
    // factor forced by the user wins over what the device finds.
    std::optional<int> userInterfaceIdiom() { return forcedIdiom_ ? forcedIdiom_ : detectedIdiom(); }
    void forceUserInterfaceIdiom(std::optional<int> idiom) { forcedIdiom_ = idiom; }

    virtual FileTypes& fileTypes() = 0;
    virtual Battery& battery() = 0;
    // The monitor of the route to the internet.
    virtual ReachabilityMonitor& reachability() = 0;
    virtual Accelerometer& accelerometer() = 0;
    virtual Dialogs& dialogs() = 0;
    // Sound playback and recording.
    virtual Audio& audio() = 0;
    virtual Timers& timers() = 0;
    // The process's URL loading; every request it sends passes the request filters.
    virtual UrlLoader& urlLoader() = 0;

    // The running app's folders (documents, temporary, the shell's own data), set once by
    // the host that runs on this device.
    const AppFolders& folders() const { return folders_; }
    void setFolders(AppFolders folders) { folders_ = std::move(folders); }

protected:
    virtual std::optional<int> detectedIdiom() { return std::nullopt; }

private:
    AppFolders folders_;
    std::optional<int> forcedIdiom_;
};

}  // namespace zarvel::platform
