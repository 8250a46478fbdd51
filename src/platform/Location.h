#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace zarvel::platform {

// One position fix. Times are seconds since 1970-01-01 UTC; a negative accuracy, speed or
// course means the platform could not tell.
struct LocationFix {
    double timestamp = 0;
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;            // metres
    double course = -1;             // degrees from north, over ground
    double speed = -1;              // metres per second
    double horizontalAccuracy = -1; // metres
    double verticalAccuracy = -1;   // metres
};

// One compass reading. The true heading needs the declination at the current position,
// and the accuracy a calibrated sensor; either is none when the platform cannot give it.
struct HeadingReading {
    double timestamp = 0;  // seconds since 1970-01-01 UTC
    double magneticHeading = 0;
    std::optional<double> trueHeading;
    std::optional<double> headingAccuracy;
};

// The error codes the location service reports.
enum LocationErrorCode : int {
    kLocationErrorLocationUnknown = 0,
    kLocationErrorDenied = 1,
    kLocationErrorNetwork = 2,
    kLocationErrorHeadingFailure = 3,
};

struct LocationError {
    int code = kLocationErrorLocationUnknown;
    std::string domain;
    std::string localizedDescription;
    std::string localizedFailureReason;
};

// How close a fix the app wants, from the best the device can do to about three kilometres.
enum class LocationAccuracy {
    Best,
    NearestTenMeters,
    HundredMeters,
    Kilometer,
    ThreeKilometers,
};

// Whether the user lets the app read its position.
enum AuthorizationStatus : int {
    kAuthorizationNotDetermined = 0,
    kAuthorizationRestricted = 1,
    kAuthorizationDenied = 2,
    kAuthorizationAuthorized = 3,
};

// The two services behind the manager, asked separately so that a page that wants its
// position never wakes the compass, and the other way round.
enum class LocationService {
    Position,
    Compass,
};

class LocationManager;

// Hears the manager's fixes, readings and failures, on the main thread.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateToLocation(LocationManager& manager, const LocationFix& newLocation,
                                     const std::optional<LocationFix>& oldLocation) = 0;
    virtual void didUpdateHeading(LocationManager& manager, const HeadingReading& heading) = 0;
    virtual void didFailWithError(LocationManager& manager, const LocationError& error) = 0;
    // Whether the platform may show its compass calibration whenever it wants.
    virtual bool shouldDisplayHeadingCalibration(LocationManager&) { return true; }
};

// The device's location service: position updates and the compass. It has one delegate at
// a time. The queries the platform may not offer answer none; what the platform only finds
// out by asking a service is found out by refresh(), which never blocks.
class LocationManager {
public:
    virtual ~LocationManager() = default;

    LocationManagerDelegate* delegate() const { return delegate_; }
    void setDelegate(LocationManagerDelegate* delegate) { delegate_ = delegate; }

    // Asks the service again what it offers (position: services on and permission; compass:
    // whether there is one we may read); `done` runs on the main thread once the queries below
    // answer for it. A backend that knows at once runs it at once.
    virtual void refresh(LocationService, std::function<void()> done) { done(); }

    // None when the platform cannot tell.
    virtual std::optional<bool> locationServicesEnabled() = 0;
    virtual std::optional<AuthorizationStatus> authorizationStatus() = 0;
    virtual std::optional<bool> headingAvailable() = 0;
    // Whether headings can be given relative to how the device is held.
    virtual bool offersHeadingOrientation() { return false; }

    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
    // Metres the device must move before the next fix; 0 passes every fix on.
    virtual void setDistanceFilter(double metres) = 0;
    virtual void setDesiredAccuracy(LocationAccuracy accuracy) = 0;

    void startUpdatingHeading()
    {
        lastHeading_.reset();
        startHeading();
    }
    void stopUpdatingHeading() { stopHeading(); }
    // Degrees the heading must turn, from the last reading handed on, before the next one is
    // handed on; 0 passes every reading.
    double headingFilter() const { return headingFilter_; }
    void setHeadingFilter(double degrees) { headingFilter_ = degrees; }
    // A device orientation (1 to 6) that readings are given relative to.
    virtual void setHeadingOrientation(int) {}

protected:
    virtual void startHeading() = 0;
    virtual void stopHeading() = 0;

    // Backends hand what they measure here; without a delegate it goes nowhere.
    void deliverLocation(const LocationFix& fix)
    {
        std::optional<LocationFix> previous = lastFix_;
        lastFix_ = fix;
        if (delegate_)
            delegate_->didUpdateToLocation(*this, fix, previous);
    }
    void deliverHeading(const HeadingReading& reading)
    {
        if (lastHeading_ && turnBetween(*lastHeading_, reading.magneticHeading) < headingFilter_)
            return;
        lastHeading_ = reading.magneticHeading;
        if (delegate_)
            delegate_->didUpdateHeading(*this, reading);
    }
    void deliverError(const LocationError& error)
    {
        if (delegate_)
            delegate_->didFailWithError(*this, error);
    }

private:
    // The smaller angle between two headings, across north as well.
    static double turnBetween(double from, double to)
    {
        double turn = std::fmod(std::fabs(to - from), 360.0);
        return turn > 180.0 ? 360.0 - turn : turn;
    }

    LocationManagerDelegate* delegate_ = nullptr;
    double headingFilter_ = 1.0;
    std::optional<double> lastHeading_;
    std::optional<LocationFix> lastFix_;
};

}  // namespace zarvel::platform
