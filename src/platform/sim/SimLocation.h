#pragma once

#include "platform/Location.h"

namespace zarvel::platform::sim {

// A location service whose answers and measurements come from the test (or scripted
// events). It starts with services on, the app authorized and a compass; it records what
// the plugin asked of it. Fixes and readings reach the delegate only while updates run, as
// on a real device.
class SimLocation : public LocationManager {
public:
    std::optional<bool> locationServicesEnabled() override { return servicesEnabled; }
    std::optional<AuthorizationStatus> authorizationStatus() override { return authorization; }
    std::optional<bool> headingAvailable() override { return compass; }
    bool offersHeadingOrientation() override { return headingOrientationOffered; }

    void startUpdatingLocation() override
    {
        updatingLocation = true;
        ++locationStarts;
    }
    void stopUpdatingLocation() override
    {
        updatingLocation = false;
        ++locationStops;
    }
    void setDistanceFilter(double metres) override { distanceFilter = metres; }
    void setDesiredAccuracy(LocationAccuracy accuracy) override { desiredAccuracy = accuracy; }
    void setHeadingOrientation(int orientation) override { headingOrientation = orientation; }

    // A new fix, handed on while location updates run.
    void moveTo(const LocationFix& fix)
    {
        if (updatingLocation)
            deliverLocation(fix);
    }
    // A new compass reading, handed on while heading updates run.
    void turnTo(const HeadingReading& reading)
    {
        if (updatingHeading)
            deliverHeading(reading);
    }
    // The service reports a failure.
    void fail(const LocationError& error) { deliverError(error); }

    std::optional<bool> servicesEnabled = true;
    std::optional<AuthorizationStatus> authorization = kAuthorizationAuthorized;
    std::optional<bool> compass = true;
    bool headingOrientationOffered = true;

    bool updatingLocation = false;
    bool updatingHeading = false;
    int locationStarts = 0;
    int locationStops = 0;
    int headingStarts = 0;
    int headingStops = 0;
    std::optional<double> distanceFilter;
    std::optional<LocationAccuracy> desiredAccuracy;
    std::optional<int> headingOrientation;

protected:
    void startHeading() override
    {
        updatingHeading = true;
        ++headingStarts;
    }
    void stopHeading() override
    {
        updatingHeading = false;
        ++headingStops;
    }
};

}  // namespace zarvel::platform::sim
