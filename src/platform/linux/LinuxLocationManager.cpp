#include "platform/linux/LinuxLocationManager.h"

#include <cmath>
#include <limits>

namespace zarvel::platform::linux_backend {

LinuxLocationManager::LinuxLocationManager(std::function<std::string()> desktopId)
    : desktopId_(std::move(desktopId)),
      geoClue_([this](const LocationFix& fix) { deliverLocation(fix); },
               [this](const LocationError& error) { deliverError(error); }),
      compass_(
          [this](double degrees) {
              HeadingReading reading;
              reading.timestamp = static_cast<double>(g_get_real_time()) / 1e6;
              reading.magneticHeading = degrees;
              deliverHeading(reading);
          },
          [this](const std::string& reason) {
              deliverError({kLocationErrorHeadingFailure, "net.hadess.SensorProxy", "The compass failed", reason});
          })
{
}

void LinuxLocationManager::refresh(LocationService service, std::function<void()> done)
{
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
    double bounded = std::min(metres, static_cast<double>(std::numeric_limits<unsigned>::max()));
    geoClue_.setDistanceThreshold(static_cast<unsigned>(std::lround(bounded)));
}

void LinuxLocationManager::setDesiredAccuracy(LocationAccuracy accuracy)
{
    geoClue_.setAccuracyLevel(GeoClueLocation::accuracyLevelFor(accuracy));
}

}  // namespace zarvel::platform::linux_backend
