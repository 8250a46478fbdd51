#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/Device.h"
#include "platform/DeviceAreas.h"
#include "platform/MainLoopTimers.h"
#include "platform/linux/AdwDialogs.h"
#include "platform/linux/CairoImages.h"
#include "platform/linux/GioFileTypes.h"
#include "platform/linux/GtkImagePicker.h"
#include "platform/linux/GstAudio.h"
#include "platform/linux/IioAccelerometer.h"
#include "platform/linux/IioOrientationSensor.h"
#include "platform/linux/NetworkManagerReachability.h"
#include "platform/linux/SoupUrlLoader.h"
#include "platform/linux/UPowerBattery.h"

namespace zarvel::platform::linux_backend {

// The machine the app runs on. Orientation comes from iio-sensor-proxy (0 without it); the
// log is the one handed in (stderr, echoed to stdout headless).
class LinuxDevice : public Device {
public:
    LinuxDevice(Log& log, std::string appId, std::filesystem::path dataFolder,
                std::filesystem::path systemRoot = "/");

    Log& log() override { return log_; }
    NotificationCenter& notifications() override { return notifications_; }
    DeviceProperties properties() override;
    ~LinuxDevice() override;
    int orientation() override { return orientationSensor_.orientation(); }
    void beginGeneratingDeviceOrientationNotifications() override;
    FileTypes& fileTypes() override { return fileTypes_; }
    Battery& battery() override { return battery_; }
    ReachabilityMonitor& reachability() override { return reachability_; }
    Accelerometer& accelerometer() override { return accelerometer_; }
    Dialogs& dialogs() override { return dialogs_; }
    Images& images() override { return images_; }
    ImagePicker& imagePicker() override { return imagePicker_; }
    Audio& audio() override;
    Timers& timers() override { return timers_; }
    UrlLoader& urlLoader() override;
    // The filters this device's URL loading consults instead of the process's own list: an
    // app embedded beside others judges its native requests by its own whitelist. Given
    // before the first request.
    void useRequestFilters(RequestFilterList& filters) { requestFilters_ = &filters; }
    // The running app's id, for areas that name things after the app.
    const std::string& appId() const { return appId_; }

    // A tablet is a touch screen of at least kTabletDiagonalInches; any other screen is a
    // phone; without a display the device cannot tell.
    static constexpr double kTabletDiagonalInches = 7.0;

protected:
    std::optional<int> detectedIdiom() override;
    void* areaOf(std::type_index type) override { return areas_.find(type); }

private:
    static gboolean postInitialOrientation(gpointer self);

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
    AdwDialogs dialogs_{appId_};
    CairoImages images_;
    // Made with the device, so that the camera portal's answer is in by the time the page asks.
    GtkImagePicker imagePicker_{log_};
    // Made on first use, on the main thread, so that its session runs on the main loop.
    std::unique_ptr<SoupUrlLoader> urlLoader_;
    RequestFilterList* requestFilters_ = &RequestFilterList::processWide();
    // Made on first use: GStreamer starts only for an app that plays or records.
    std::unique_ptr<GstAudio> audio_;
    IioOrientationSensor orientationSensor_{[this] { orientationChanged(); }};
    bool generatesOrientationNotifications_ = false;
    guint initialNotification_ = 0;
    void orientationChanged();
    // Read once: none of it changes while the app runs.
    std::optional<DeviceProperties> properties_;
    // Last, so that the areas go before everything of the device they use.
    DeviceAreas<LinuxDevice> areas_{*this};
};

}  // namespace zarvel::platform::linux_backend
