#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "bridge/ZVPlugin.h"
#include "platform/Location.h"
#include "plugins/device/ZVHeadingData.h"

namespace zarvel {

// Position and compass for the page. Positions are pushed unasked, from a successful
// `startLocation` until `stopLocation` or a failure, through
// navigator.geolocation.setLocation / setError. Compass readings answer callbacks: one-shot
// requests get the first reading, the one watch every reading. The compass state lives in
// `headingData` from the first compass request until the compass stops.
class ZVLocation : public ZVPlugin, public platform::LocationManagerDelegate {
public:
    explicit ZVLocation(const PluginContext& context);
    // Detaches from the location service and stops what this plugin started there.
    ~ZVLocation() override;

    // Options: forcePrompt (boolean), distanceFilter (metres), desiredAccuracy (metres).
    void startLocation(Value& arguments, Value& options);
    void stopLocation(Value& arguments, Value& options);
    // Callback id in place; option "repeats" (its presence counts).
    void getCurrentHeading(Value& arguments, Value& options);
    // Callback id in place; option "filter" in degrees (absent counts as 0).
    void watchHeadingFilter(Value& arguments, Value& options);
    void stopHeading(Value& arguments, Value& options);

    bool isLocationServicesEnabled();
    bool isAuthorized();
    bool hasHeadingSupport();
    void startHeadingWithFilter(double degrees);
    void returnHeadingInfo(std::string_view callbackId, bool keepCallback);

    void didUpdateToLocation(platform::LocationManager& manager, const platform::LocationFix& newLocation,
                             const std::optional<platform::LocationFix>& oldLocation) override;
    void didUpdateHeading(platform::LocationManager& manager, const platform::HeadingReading& heading) override;
    void didFailWithError(platform::LocationManager& manager, const platform::LocationError& error) override;

    bool locationStarted() const { return locationStarted_; }
    const ZVHeadingData* headingData() const { return headingData_.get(); }

    // The argument of navigator.geolocation.setLocation for one fix.
    static std::string positionText(const platform::LocationFix& fix);
    // The argument of navigator.geolocation.setError; the message is escaped as the
    // contents of a JavaScript string, so that a platform's text cannot end it.
    static std::string errorText(int code, std::string_view message);
    // The accuracy asked for by a desiredAccuracy of D metres.
    static platform::LocationAccuracy accuracyForMetres(int32_t metres);
    // The message of a heading answer.
    Value headingObject(const platform::HeadingReading& reading) const;

protected:
    const ActionTable& actions() const override;

private:
    platform::LocationManager& locationManager() const { return device().area<platform::LocationManager>(); }
    // Runs `step` once the location service has answered what it offers, unless this plugin
    // is gone by then.
    void afterRefresh(platform::LocationService service, std::function<void()> step);
    void startLocationChecked(const Value& options);
    void reportLocationError(const platform::LocationError& error);
    void writeToPage(std::string script);
    // Takes the callback id in place and runs `step` with it once the compass question can
    // be answered; without an id the request is only logged.
    void runCompassStep(const char* action, const Value& arguments, std::function<void(std::string)> step);
    void answerCompassError(std::string_view callbackId, CompassErrorCode code);
    bool answerIfNoCompass(const std::string& callbackId);
    ZVHeadingData& ensureHeadingData();
    void headingFailed();

    bool locationStarted_ = false;
    std::unique_ptr<ZVHeadingData> headingData_;
    // Continuations hold a weak reference: they do nothing once the plugin is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace zarvel
