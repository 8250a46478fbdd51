/*
 * Bridges the location manager to GeoClue for position and to the compass for heading. Each
 * service's callbacks feed deliverLocation, deliverHeading or deliverError, and refresh probes
 * whichever service it is asked about.
 */
#include "platform/linux/LinuxLocationManager.h"

#include <cmath>
#include <limits>

#include "platform/DeviceAreas.h"

namespace zarvel::platform::linux_backend {

// Asks GeoClue and the compass nothing until a plugin asks for a position or a heading.
ZV_REGISTER_DEVICE_AREA(LinuxDevice, LocationManager, LinuxLocationManager);

LinuxLocationManager::LinuxLocationManager(LinuxDevice& device)
    : device_(device),
      geoClue_([this](const LocationFix& fix) { deliverLocation(fix); },
               [this](const LocationError& error) { deliverError(error); }),
      compass_(
          [this](double degrees) {
              HeadingReading reading;
              // g_get_real_time counts microseconds, so 2,500,000 becomes 2.5 seconds.
              reading.timestamp = static_cast<double>(g_get_real_time()) / 1e6;
              reading.magneticHeading = degrees;
              deliverHeading(reading);
          },
          [this](const std::string& reason) {
              deliverError({kLocationErrorHeadingFailure, "net.hadess.SensorProxy", "The compass failed", reason});
          })
{
}

std::string LinuxLocationManager::desktopId() const
{
    GApplication* application = g_application_get_default();
    if (const char* id = application ? g_application_get_application_id(application) : nullptr)
        return id;
    // Used when there is no application id; for example, an app id of "notes" gives
    // "com.zarvel.app.notes".
    return "com.zarvel.app." + device_.appId();
}

void LinuxLocationManager::refresh(LocationService service, std::function<void()> done)
{
    // Any service other than Position probes the compass.
    if (service == LocationService::Position)
        geoClue_.probe(std::move(done));
    else
        compass_.probe(std::move(done));
}

void LinuxLocationManager::setDistanceFilter(double metres)
{
    // GeoClue counts whole metres; a negative or unreadable filter passes every fix.
    if (!std::isfinite(metres) || metres <= 0) {
        geoClue_.setDistanceThreshold(0);
        return;
    }
    // Capped at the largest unsigned before rounding so the cast cannot overflow; 12.6 metres
    // becomes 13.
    double bounded = std::min(metres, static_cast<double>(std::numeric_limits<unsigned>::max()));
    geoClue_.setDistanceThreshold(static_cast<unsigned>(std::lround(bounded)));
}

void LinuxLocationManager::setDesiredAccuracy(LocationAccuracy accuracy)
{
    // The requested accuracy becomes a GeoClue level through GeoClueLocation's own mapping.
    geoClue_.setAccuracyLevel(GeoClueLocation::accuracyLevelFor(accuracy));
}

}  // namespace zarvel::platform::linux_backend
