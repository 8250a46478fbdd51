#pragma once

#include <functional>
#include <string>

#include "platform/Location.h"
#include "platform/linux/GeoClueLocation.h"
#include "platform/linux/IioCompass.h"

namespace zarvel::platform::linux_backend {

// Position from GeoClue, heading from iio-sensor-proxy's compass. Services are off until a
// refresh has found GeoClue; the compass is absent until a refresh has found one we may
// read. Headings are magnetic: the true heading and the accuracy are not known here.
class LinuxLocationManager : public LocationManager {
public:
    // `desktopId` names the app to GeoClue and its agent (the .desktop file's name); it is
    // asked for when a session starts, once the application has its id.
    explicit LinuxLocationManager(std::function<std::string()> desktopId);

    void refresh(LocationService service, std::function<void()> done) override;
    std::optional<bool> locationServicesEnabled() override { return geoClue_.servicesEnabled(); }
    std::optional<AuthorizationStatus> authorizationStatus() override { return geoClue_.authorization(); }
    std::optional<bool> headingAvailable() override { return compass_.available(); }

    void startUpdatingLocation() override { geoClue_.start(desktopId_()); }
    void stopUpdatingLocation() override { geoClue_.stop(); }
    void setDistanceFilter(double metres) override;
    void setDesiredAccuracy(LocationAccuracy accuracy) override;

protected:
    void startHeading() override { compass_.start(); }
    void stopHeading() override { compass_.stop(); }

private:
    std::function<std::string()> desktopId_;
    GeoClueLocation geoClue_;
    IioCompass compass_;
};

}  // namespace zarvel::platform::linux_backend
