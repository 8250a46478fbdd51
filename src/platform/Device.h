#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "platform/Accelerometer.h"
#include "platform/AppFolders.h"
#include "platform/Audio.h"
#include "platform/Battery.h"
#include "platform/Camera.h"
#include "platform/Dialogs.h"
#include "platform/FileTypes.h"
#include "platform/Images.h"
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
    // Decoding, drawing and encoding pictures.
    virtual Images& images() = 0;
    // The camera, the photo library and the saved-photos album.
    virtual ImagePicker& imagePicker() = 0;
    // Sound playback and recording.
    virtual Audio& audio() = 0;
    virtual Timers& timers() = 0;
    // The process's URL loading; every request it sends passes the request filters.
    virtual UrlLoader& urlLoader() = 0;

    // An area a feature added without a member here (platform/DeviceAreas.h): the one
    // object this device made for it, on first use. findArea answers none when this kind of
    // device has no backend for the area; area treats that as a wiring mistake and throws.
    template <typename Area>
    Area* findArea()
    {
        return static_cast<Area*>(areaOf(std::type_index(typeid(Area))));
    }
    template <typename Area>
    Area& area()
    {
        if (auto* found = findArea<Area>())
            return *found;
        throw std::logic_error(std::string("this device has no backend for the area ") + typeid(Area).name());
    }

    // The running app's folders (documents, temporary, the shell's own data), set once by
    // the host that runs on this device.
    const AppFolders& folders() const { return folders_; }
    void setFolders(AppFolders folders) { folders_ = std::move(folders); }

protected:
    virtual std::optional<int> detectedIdiom() { return std::nullopt; }
    // The backend's areas by type (DeviceAreas::find); none on a device without any.
    virtual void* areaOf(std::type_index) { return nullptr; }

private:
    AppFolders folders_;
    std::optional<int> forcedIdiom_;
};

}  // namespace zarvel::platform
