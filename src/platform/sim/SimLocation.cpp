/*
 * Registers the simulated location service as a device area, along with the scripted events that
 * drive it. Each event kind pairs a check with a play function. The check runs when the script
 * loads, validates field types and ranges, and returns the first problem it finds. The play
 * function builds a fix, reading or error from the event, fills defaults for missing fields and
 * hands the result to the device's SimLocation. Because play relies on the check having passed, it
 * reads fields without checking their types again.
 */
#include "platform/sim/SimLocation.h"

#include <glib.h>

#include <cstdio>
#include <initializer_list>

#include "platform/DeviceAreas.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimEventKinds.h"

namespace zarvel::platform::sim {

namespace {

using Event = SimEventKind::Event;

// A numeric field and its inclusive allowed range.
struct NumberField {
    const char* name;
    double minimum;
    double maximum;
};

// A bound as people write it: 90, -1, 1e+12.
std::string bound(double value)
{
    char text[32];
    // %g drops trailing zeros and uses exponent form for large values, so 1e12 prints as 1e+12 and
    // -90 as -90.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::optional<std::string> checkNumbers(const Event& event, std::initializer_list<NumberField> required,
                                        std::initializer_list<NumberField> optional)
{
    // A missing optional field passes. A field that is present must be a JSON number, integer or
    // not, within the inclusive range.
    auto check = [&event](const NumberField& field, bool needed) -> std::optional<std::string> {
        auto value = event.find(field.name);
        if (value == event.end())
            return needed ? std::optional<std::string>(std::string("\"") + field.name + "\" is needed") : std::nullopt;
        if (!value->is_number() || value->get<double>() < field.minimum || value->get<double>() > field.maximum)
            return std::string("\"") + field.name + "\" must be a number from " + bound(field.minimum) + " to " +
                   bound(field.maximum);
        return std::nullopt;
    };
    // Required fields are checked before optional ones and the first problem is returned. An event
    // missing latitude reports that, even if its course is also out of range.
    for (const auto& field : required) {
        if (auto problem = check(field, true))
            return problem;
    }
    for (const auto& field : optional) {
        if (auto problem = check(field, false))
            return problem;
    }
    return std::nullopt;
}

std::optional<std::string> checkOptionalString(const Event& event, const char* field)
{
    auto value = event.find(field);
    if (value != event.end() && !value->is_string())
        return std::string("\"") + field + "\" must be a string";
    return std::nullopt;
}

std::optional<std::string> checkState(const Event& event, const char* on, const char* off)
{
    auto state = event.find("state");
    // Only the exact strings pass: "On", true or 1 are rejected.
    if (state == event.end() || !state->is_string() || (*state != on && *state != off))
        return std::string("\"state\" must be \"") + on + "\" or \"" + off + "\"";
    return std::nullopt;
}

double number(const Event& event, const char* field, double fallback)
{
    auto value = event.find(field);
    // This relies on the check having confirmed a number; nlohmann's get<double> throws on a
    // string.
    return value == event.end() ? fallback : value->get<double>();
}

std::string text(const Event& event, const char* field, const char* fallback)
{
    auto value = event.find(field);
    return value == event.end() ? fallback : value->get<std::string>();
}

// Seconds since 1970: the event's milliseconds, or now.
double timestampOf(const Event& event)
{
    // A timestamp of 1500 ms becomes 1.5 s. Without one, g_get_real_time gives wall-clock
    // microseconds, which are divided by 1e6.
    auto value = event.find("timestamp");
    if (value != event.end())
        return value->get<double>() / 1000.0;
    return static_cast<double>(g_get_real_time()) / 1e6;
}

// The upper bound for fields with no natural maximum.
constexpr double kLargest = 1e12;

std::optional<std::string> checkLocation(const Event& event)
{
    // Accuracy, altitude accuracy, speed and course allow -1, the value play uses for unknown. A
    // latitude of 91 fails with "must be a number from -90 to 90".
    return checkNumbers(event, {{"latitude", -90, 90}, {"longitude", -180, 180}},
                        {{"altitude", -kLargest, kLargest},
                         {"accuracy", -1, kLargest},
                         {"altitudeAccuracy", -1, kLargest},
                         {"speed", -1, kLargest},
                         {"course", -1, 360},
                         {"timestamp", 0, 1e15}});
}

void playLocation(SimDevice& device, const Event& event)
{
    LocationFix fix;
    fix.timestamp = timestampOf(event);
    fix.latitude = number(event, "latitude", 0);
    fix.longitude = number(event, "longitude", 0);
    fix.altitude = number(event, "altitude", 0);
    fix.horizontalAccuracy = number(event, "accuracy", 10);
    fix.verticalAccuracy = number(event, "altitudeAccuracy", -1);
    fix.speed = number(event, "speed", -1);
    fix.course = number(event, "course", -1);
    device.area<SimLocation>().moveTo(fix);
}

std::optional<std::string> checkLocationError(const Event& event)
{
    // code must be a whole number from 0 to 1000 before message is looked at; message itself may
    // be absent.
    if (auto problem = requireInteger(event, "code", 0, 1000))
        return problem;
    return checkOptionalString(event, "message");
}

std::optional<std::string> checkHeading(const Event& event)
{
    return checkNumbers(event, {{"magneticHeading", 0, 360}},
                        {{"trueHeading", 0, 360}, {"accuracy", -1, 360}, {"timestamp", 0, 1e15}});
}

void playHeading(SimDevice& device, const Event& event)
{
    HeadingReading reading;
    reading.timestamp = timestampOf(event);
    reading.magneticHeading = number(event, "magneticHeading", 0);
    // trueHeading and accuracy stay unset when absent, unlike the location fields, which get
    // numeric defaults.
    if (event.contains("trueHeading"))
        reading.trueHeading = number(event, "trueHeading", 0);
    if (event.contains("accuracy"))
        reading.headingAccuracy = number(event, "accuracy", 0);
    device.area<SimLocation>().turnTo(reading);
}

}  // namespace


// Registering the area here keeps this file linked in, and with it the event registrations below.
ZV_REGISTER_DEVICE_AREA(SimDevice, LocationManager, SimLocation);

// Scripted events (README, "Scripted platform events"):
//   location                {"latitude": deg, "longitude": deg, "altitude": m, "accuracy": m,
//                            "altitudeAccuracy": m, "speed": m/s, "course": deg, "timestamp": ms}
//                           a new fix (delivered while location updates run); only latitude and
//                           longitude are needed: no altitude reads 0, no accuracy 10 m, the rest
//                           -1 (unknown), no timestamp the time of playing
//   location-error          {"code": n, "message": "..."}   the location service fails
//   heading                 {"magneticHeading": deg, "trueHeading": deg, "accuracy": deg,
//                            "timestamp": ms}   a compass reading (delivered while the compass runs)
//   heading-error           {"message": "..."}   the compass fails
//   location-services       {"state": "on|off"}
//   location-authorization  {"state": "granted|denied"}
ZV_REGISTER_SIM_EVENT("location", checkLocation, playLocation);
ZV_REGISTER_SIM_EVENT("location-error", checkLocationError, [](SimDevice& device, const Event& event) {
    std::string message = text(event, "message", "The location is unknown");
    // The event's code, already checked to lie from 0 to 1000, goes in as an int, and the message
    // fills both text fields.
    device.area<SimLocation>().fail({event.at("code").get<int>(), "sim", message, message});
});
ZV_REGISTER_SIM_EVENT("heading", checkHeading, playHeading);
ZV_REGISTER_SIM_EVENT(
    "heading-error", [](const Event& event) { return checkOptionalString(event, "message"); },
    [](SimDevice& device, const Event& event) {
        std::string message = text(event, "message", "The compass failed");
        // Heading failures always carry kLocationErrorHeadingFailure, never a code from the event.
        device.area<SimLocation>().fail({kLocationErrorHeadingFailure, "sim", message, message});
    });
ZV_REGISTER_SIM_EVENT(
    "location-services", [](const Event& event) { return checkState(event, "on", "off"); },
    [](SimDevice& device, const Event& event) { device.area<SimLocation>().servicesEnabled = event.at("state") == "on"; });
ZV_REGISTER_SIM_EVENT(
    "location-authorization", [](const Event& event) { return checkState(event, "granted", "denied"); },
    [](SimDevice& device, const Event& event) {
        // "granted" maps to kAuthorizationAuthorized and "denied" to kAuthorizationDenied, so no
        // other status can be scripted.
        device.area<SimLocation>().authorization =
            event.at("state") == "granted" ? kAuthorizationAuthorized : kAuthorizationDenied;
    });

}  // namespace zarvel::platform::sim
