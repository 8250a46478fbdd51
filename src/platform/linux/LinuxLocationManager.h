#pragma once

#include <string>

#include "platform/Location.h"
#include "platform/linux/GeoClueLocation.h"
#include "platform/linux/IioCompass.h"
#include "platform/linux/LinuxDevice.h"

namespace zarvel::platform::linux_backend {

// Position from GeoClue, heading from iio-sensor-proxy's compass. Services are off until a
// refresh has found GeoClue; the compass is absent until a refresh has found one we may
// read. Headings are magnetic: the true heading and the accuracy are not known here.
class LinuxLocationManager : public LocationManager {
public:
    explicit LinuxLocationManager(LinuxDevice& device);

    void refresh(LocationService service, std::function<void()> done) override;
    std::optional<bool> locationServicesEnabled() override { return geoClue_.servicesEnabled(); }
    std::optional<AuthorizationStatus> authorizationStatus() override { return geoClue_.authorization(); }
    std::optional<bool> headingAvailable() override { return compass_.available(); }

    void startUpdatingLocation() override { geoClue_.start(desktopId()); }
    void stopUpdatingLocation() override { geoClue_.stop(); }
    void setDistanceFilter(double metres) override;
    void setDesiredAccuracy(LocationAccuracy accuracy) override;

protected:
    void startHeading() override { compass_.start(); }
    void stopHeading() override { compass_.stop(); }

private:
    // Names the app to GeoClue and its agent: the running application's id, which is also the
    // name of the .desktop file `zarvel install` writes.
    std::string desktopId() const;

    LinuxDevice& device_;
    GeoClueLocation geoClue_;
    IioCompass compass_;
};

}  // namespace zarvel::platform::linux_backend
