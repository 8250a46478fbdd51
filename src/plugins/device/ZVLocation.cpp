/*
 * Positions for the page: the plugin takes the delegate role of the device's location manager when
 * built and gives it back when destroyed. `startLocation` waits for the service refresh, then
 * checks that services are on and the app is authorized, reports a failed check through setError,
 * and otherwise restarts updates with the page's options. Fixes and errors from the manager become
 * scripts built with the locale-independent `fixed` and go out through `writeToPage`. Any failure
 * the manager reports ends location updates; a compass failure goes to `headingFailed` instead of
 * to setError.
 */
#include "plugins/device/ZVLocation.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "bridge/DictionaryExtension.h"
#include "bridge/Format.h"
#include "bridge/JsonText.h"
#include "bridge/PageChannel.h"
#include "bridge/PluginFactory.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVLocation);

using platform::LocationAccuracy;
using platform::LocationError;
using platform::LocationFix;

namespace {

// A JavaScript object literal, not JSON; the two blank runs are part of the text.
constexpr const char* kPositionFormat =
    "{ timestamp: %.00f,"
    "                 "  // 17 blanks
    "coords: { latitude: %f, longitude: %f, altitude: %.02f, heading: %.02f, speed: %.02f, accuracy: %.02f, "
    "altitudeAccuracy: %.02f }"
    "               "  // 15 blanks
    "}";
constexpr const char* kSetLocation = "navigator.geolocation.setLocation(%@);";
constexpr const char* kSetError = "navigator.geolocation.setError(%@);";
constexpr const char* kErrorFormat = "{ code: %d, message: '%@'}";
// Domain and text of the two errors `startLocationChecked` reports before any update is asked for.
constexpr const char* kServicesOffDomain = "kZVLocationErrorDomain";
constexpr const char* kServicesOffMessage = "Location services is not enabled";
constexpr const char* kNotAuthorizedDomain = "NSCocoaErrorDomain";
constexpr const char* kNotAuthorizedMessage = "App is not authorized for Location Services";

// printf's "%.Nf", always with a decimal point whatever the user's locale, so the script's
// numbers stay numbers. A value the platform could not give as a number reads as -1, its
// usual "unknown".
std::string fixed(double value, int decimals)
{
    // NaN or infinity gives "-1" with the asked decimals, e.g. a NaN altitude at 2 decimals gives
    // "-1.00".
    if (!std::isfinite(value))
        value = -1;
    char buffer[400];
    // Example: 12.3456789 at 6 decimals gives "12.345679"; with 0 decimals no point is written.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(buffer, end) : std::string("-1");
}

// A number option as the page meant it: numbers and true/false; anything else is none.
std::optional<double> numberOption(const Value& options, const char* key)
{
    // A non-object options value, a missing key or a non-number all give no value, so callers fall
    // back to their own default.
    if (!options.is_object())
        return std::nullopt;
    auto found = options.find(key);
    if (found == options.end() || !isNumberValue(*found))
        return std::nullopt;
    // true reads as 1 and false as 0, so forcePrompt: true counts as nonzero.
    return found->is_boolean() ? (found->get<bool>() ? 1.0 : 0.0) : found->get<double>();
}

}  // namespace

ZVLocation::ZVLocation(const PluginContext& context) : ZVPlugin(context)
{
    // The destructor cleans up only while this plugin still holds the delegate role set here.
    locationManager().setDelegate(this);
}

ZVLocation::~ZVLocation()
{
    auto& manager = locationManager();
    // Another object holds the delegate role now, so nothing is detached or stopped: that would
    // cut off the other delegate's updates.
    if (manager.delegate() != this)
        return;
    manager.setDelegate(nullptr);
    if (locationStarted_)
        manager.stopUpdatingLocation();
    // Starting, Running and Failed all mean the compass was started here and must be stopped.
    if (headingData_ && headingData_->headingStatus != HeadingStopped)
        manager.stopUpdatingHeading();
}

const ZVPlugin::ActionTable& ZVLocation::actions() const
{
    static const ActionTable table = actionTable<ZVLocation>({
        {"startLocation:withDict:", &ZVLocation::startLocation},
        {"stopLocation:withDict:", &ZVLocation::stopLocation},
        {"getCurrentHeading:withDict:", &ZVLocation::getCurrentHeading},
        {"watchHeadingFilter:withDict:", &ZVLocation::watchHeadingFilter},
        {"stopHeading:withDict:", &ZVLocation::stopHeading},
    });
    return table;
}

bool ZVLocation::isLocationServicesEnabled()
{
    // A service that cannot say counts as disabled.
    return locationManager().locationServicesEnabled().value_or(false);
}

bool ZVLocation::isAuthorized()
{
    // Not determined yet counts: the system asks the user when updates start.
    auto status = locationManager().authorizationStatus();
    // An unknown status counts as authorized, like an undetermined one.
    return !status || *status == platform::kAuthorizationAuthorized ||
           *status == platform::kAuthorizationNotDetermined;
}

bool ZVLocation::hasHeadingSupport()
{
    return locationManager().headingAvailable().value_or(false);
}

void ZVLocation::afterRefresh(platform::LocationService service, std::function<void()> step)
{
    // Only a weak reference goes into the continuation: once the plugin and `lifetime_` are
    // destroyed, the late refresh answer skips `step` instead of calling into a freed plugin.
    std::weak_ptr<int> alive = lifetime_;
    locationManager().refresh(service, [alive, step = std::move(step)] {
        if (!alive.expired())
            step();
    });
}

void ZVLocation::startLocation(Value&, Value& options)
{
    // The services are asked first (on Linux that is a D-Bus round trip, never a wait).
    afterRefresh(platform::LocationService::Position, [this, options] { startLocationChecked(options); });
}

void ZVLocation::startLocationChecked(const Value& options)
{
    // Missing forcePrompt counts as 0; true or any nonzero number goes on even with services off.
    bool forcePrompt = numberOption(options, "forcePrompt").value_or(0) != 0;
    if (!isLocationServicesEnabled() && !forcePrompt) {
        reportLocationError({1, kServicesOffDomain, kServicesOffMessage, {}});
        return;
    }
    if (!isAuthorized()) {
        // The page gets the authorization status as the error code, the denied value when no
        // status is known.
        int status = locationManager().authorizationStatus().value_or(platform::kAuthorizationDenied);
        reportLocationError({status, kNotAuthorizedDomain, kNotAuthorizedMessage, {}});
        return;
    }
    auto& manager = locationManager();
    // Stopping first means a repeated start restarts updates under the new options.
    manager.stopUpdatingLocation();
    manager.startUpdatingLocation();
    locationStarted_ = true;
    // Without a number option the manager keeps whatever distance filter it had before.
    if (auto metres = numberOption(options, "distanceFilter"))
        manager.setDistanceFilter(*metres);
    // A null or absent desiredAccuracy leaves the accuracy unchanged; a value that is not an
    // integer reads as 0, which asks for the best accuracy.
    if (options.is_object() && options.contains("desiredAccuracy") && !valueForKeyIsNull(options, "desiredAccuracy")) {
        constexpr Range unbounded{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
        manager.setDesiredAccuracy(accuracyForMetres(integerValueForKey(options, "desiredAccuracy", 0, unbounded)));
    }
}

void ZVLocation::stopLocation(Value&, Value&)
{
    // With services off this returns early and `locationStarted_` stays true.
    if (!locationStarted_ || !isLocationServicesEnabled())
        return;
    locationManager().stopUpdatingLocation();
    locationStarted_ = false;
}

// Upper bounds are exclusive: 9 gives Best, 10 NearestTenMeters, 999 HundredMeters, 2999
// Kilometer, 3000 and up ThreeKilometers; a negative value gives Best.
LocationAccuracy ZVLocation::accuracyForMetres(int32_t metres)
{
    if (metres < 10)
        return LocationAccuracy::Best;
    if (metres < 100)
        return LocationAccuracy::NearestTenMeters;
    if (metres < 1000)
        return LocationAccuracy::HundredMeters;
    if (metres < 3000)
        return LocationAccuracy::Kilometer;
    return LocationAccuracy::ThreeKilometers;
}

std::string ZVLocation::positionText(const LocationFix& fix)
{
    // The timestamp goes from seconds to whole milliseconds (1.5 becomes "1500"); the course fills
    // the "heading" field.
    return formatText(kPositionFormat,
                      {fixed(fix.timestamp * 1000.0, 0), fixed(fix.latitude, 6), fixed(fix.longitude, 6),
                       fixed(fix.altitude, 2), fixed(fix.course, 2), fixed(fix.speed, 2),
                       fixed(fix.horizontalAccuracy, 2), fixed(fix.verticalAccuracy, 2)});
}

std::string ZVLocation::errorText(int code, std::string_view message)
{
    return formatText(kErrorFormat, {std::to_string(code), javascriptStringContents(message)});
}

void ZVLocation::writeToPage(std::string script)
{
    // Positions and errors come unasked, from launch on ("EnableLocation"): one that comes
    // before the first page has loaded waits for the page library instead of being lost.
    if (auto channel = std::dynamic_pointer_cast<PageChannel>(webView()))
        channel->evaluateAfterLoad(std::move(script));
    else
        writeJavascript(std::move(script));
}

void ZVLocation::reportLocationError(const LocationError& error)
{
    // The same text is logged and sent to the page.
    std::string text = errorText(error.code, error.localizedDescription);
    log().write(text);
    writeToPage(formatText(kSetError, {text}));
}

void ZVLocation::didUpdateToLocation(platform::LocationManager&, const LocationFix& newLocation,
                                     const std::optional<LocationFix>&)
{
    // The previous fix the manager passes is not used: each fix is sent whole.
    writeToPage(formatText(kSetLocation, {positionText(newLocation)}));
}

void ZVLocation::didFailWithError(platform::LocationManager&, const LocationError& error)
{
    // Only the failure reason is logged; the page gets the description.
    log().write(formatText("locationManager::didFailWithError %@", {error.localizedFailureReason}));
    // A compass failure answers the compass callbacks, not setError.
    if (error.code == platform::kLocationErrorHeadingFailure) {
        headingFailed();
    } else {
        // Codes the page does not know become "location unknown".
        int code = error.code > platform::kLocationErrorHeadingFailure ? platform::kLocationErrorLocationUnknown
                                                                      : error.code;
        writeToPage(formatText(kSetError, {errorText(code, error.localizedDescription)}));
    }
    // Any failure ends location updates, a compass failure too (without a word to the page).
    locationManager().stopUpdatingLocation();
    locationStarted_ = false;
}

}  // namespace zarvel
