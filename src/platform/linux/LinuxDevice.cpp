/*
 * Backs the device with Linux services, each held as a member that is built with the device or
 * made on first use. Orientation notifications start on request: one first notification is posted
 * from an idle source, then one for each change the sensor reports.
 */
#include "platform/linux/LinuxDevice.h"

#include <gtk/gtk.h>

#include <cmath>

#include "platform/linux/SystemInfo.h"

namespace zarvel::platform::linux_backend {

LinuxDevice::LinuxDevice(Log& log, std::string appId, std::filesystem::path dataFolder,
                         std::filesystem::path systemRoot)
    : log_(log), appId_(std::move(appId)), dataFolder_(std::move(dataFolder)), systemRoot_(std::move(systemRoot))
{
}

LinuxDevice::~LinuxDevice()
{
    // A first notification still queued would otherwise run after the device is gone.
    if (initialNotification_)
        g_source_remove(initialNotification_);
}

void LinuxDevice::beginGeneratingDeviceOrientationNotifications()
{
    if (generatesOrientationNotifications_)
        return;
    // A second call neither restarts the sensor nor queues a second first notification.
    generatesOrientationNotifications_ = true;
    orientationSensor_.start();
    // Observers hear once soon after, as they would on a device whose sensor reports at
    // once; the host builds its splash on that first notification.
    initialNotification_ = g_idle_add(postInitialOrientation, this);
}

gboolean LinuxDevice::postInitialOrientation(gpointer data)
{
    auto* self = static_cast<LinuxDevice*>(data);
    // Cleared first so the destructor does not remove a source that has already run;
    // G_SOURCE_REMOVE makes it run once.
    self->initialNotification_ = 0;
    self->notifications_.post(kDeviceOrientationDidChange);
    return G_SOURCE_REMOVE;
}

void LinuxDevice::orientationChanged()
{
    if (generatesOrientationNotifications_)
        notifications_.post(kDeviceOrientationDidChange);
}

std::optional<int> LinuxDevice::detectedIdiom()
{
    auto* display = gdk_display_get_default();
    if (!display)
        return std::nullopt;
    auto* seat = gdk_display_get_default_seat(display);
    bool touch = seat && (gdk_seat_get_capabilities(seat) & GDK_SEAT_CAPABILITY_TOUCH);
    auto* monitors = gdk_display_get_monitors(display);
    double diagonal = 0;
    // Only the first monitor counts, and its item comes with a reference that is given back below.
    // Example: 250 by 160 mm is 9.84 by 6.30 inches, a diagonal of about 11.7, so with a touch
    // seat the result is 1.
    if (auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0))) {
        double width = gdk_monitor_get_width_mm(monitor) / 25.4;
        double height = gdk_monitor_get_height_mm(monitor) / 25.4;
        diagonal = std::sqrt(width * width + height * height);
        g_object_unref(monitor);
    }
    // With no monitor the diagonal stays 0, which gives 0 even with touch.
    return touch && diagonal >= kTabletDiagonalInches ? 1 : 0;
}

DeviceProperties LinuxDevice::properties()
{
    if (!properties_) {
        properties_ = DeviceProperties{
            SystemInfo::model(systemRoot_),
            SystemInfo::systemVersion(systemRoot_),
            SystemInfo::deviceIdentifier(systemRoot_, appId_, dataFolder_),
            SystemInfo::deviceName(systemRoot_),
        };
    }
    return *properties_;
}

UrlLoader& LinuxDevice::urlLoader()
{
    // Built with whatever filter list requestFilters_ points to at this first call.
    if (!urlLoader_)
        urlLoader_ = std::make_unique<SoupUrlLoader>(*requestFilters_);
    return *urlLoader_;
}

Audio& LinuxDevice::audio()
{
    if (!audio_)
        audio_ = std::make_unique<GstAudio>();
    return *audio_;
}

}  // namespace zarvel::platform::linux_backend
