// The compass half of ZVLocation: one-shot requests, the one watch, and the compass state
// machine in ZVHeadingData.
#include <algorithm>

#include "bridge/QueueAdditions.h"
#include "plugins/device/ZVLocation.h"

namespace zarvel {

namespace {

// A one-shot request asks for a reading this close; a watch sets its own filter.
constexpr double kOneShotHeadingFilter = 0.2;

std::optional<std::string> callbackIdIn(const Value& arguments)
{
    auto head = queueHead(arguments);
    if (!head || !head->is_string())
        return std::nullopt;
    return head->get<std::string>();
}

double filterOption(const Value& options)
{
    if (!options.is_object())
        return 0;
    auto found = options.find("filter");
    if (found == options.end())
        return 0;
    if (found->is_boolean())
        return found->get<bool>() ? 1 : 0;
    return found->is_number() ? found->get<double>() : 0;
}

}  // namespace

ZVHeadingData& ZVLocation::ensureHeadingData()
{
    // Created on the first compass request that passes the support check; its presence is what
    // marks the compass as in use.
    if (!headingData_)
        headingData_ = std::make_unique<ZVHeadingData>();
    return *headingData_;
}

void ZVLocation::runCompassStep(const char* action, const Value& arguments, std::function<void(std::string)> step)
{
    // The id is only read; it stays at the head of the argument list.
    auto callbackId = callbackIdIn(arguments);
    if (!callbackId) {
        log().write(std::string("ZVLocation ") + action + ": the first argument must be a callback id");
        return;
    }
    // A running compass has answered the availability question already; otherwise the
    // services are asked first (a D-Bus round trip on Linux, never a wait).
    if (headingData_) {
        // Runs at once, within the call, without asking the service again.
        step(*callbackId);
        return;
    }
    // The id is copied into the continuation, which may run after this call has returned.
    afterRefresh(platform::LocationService::Compass, [step = std::move(step), id = *callbackId] { step(id); });
}

void ZVLocation::getCurrentHeading(Value& arguments, Value& options)
{
    // The key's presence counts, whatever its value.
    bool repeats = options.is_object() && options.contains("repeats");
    // A device without a compass answers code 20 and records nothing.
    runCompassStep("getCurrentHeading", arguments, [this, repeats](std::string callbackId) {
        if (answerIfNoCompass(callbackId))
            return;
        auto& data = ensureHeadingData();
        // Only ever set to true here; it goes back to false only when `headingData_` is destroyed.
        if (repeats)
            data.headingRepeats = true;
        if (!data.headingCallbacks)
            data.headingCallbacks.emplace();
        data.headingCallbacks->push_back(callbackId);
        // Running or Failed answers now, from the last reading or with code 0. Stopped or Starting
        // (re)starts the compass with the one-shot filter, and the id waits for the first reading.
        if (data.headingStatus == HeadingRunning || data.headingStatus == HeadingFailed)
            returnHeadingInfo(callbackId, false);
        else
            startHeadingWithFilter(kOneShotHeadingFilter);
    });
}

void ZVLocation::watchHeadingFilter(Value& arguments, Value& options)
{
    double filter = filterOption(options);
    runCompassStep("watchHeadingFilter", arguments, [this, filter](std::string callbackId) {
        if (answerIfNoCompass(callbackId))
            return;
        auto& data = ensureHeadingData();
        // A different earlier watch gets its last reading with keepCallback false; re-registering
        // the same id sends nothing.
        if (data.headingStatus == HeadingRunning) {
            // One watch at a time: the one replaced hears its last reading.
            if (data.headingFilter && *data.headingFilter != callbackId)
                returnHeadingInfo(*data.headingFilter, false);
        } else {
            // The filter is set again just below, so both branches end with the watch's filter on
            // the manager.
            startHeadingWithFilter(filter);
        }
        data.headingFilter = callbackId;
        locationManager().setHeadingFilter(filter);
    });
}

void ZVLocation::stopHeading(Value&, Value&)
{
    // No compass state, or one already stopped: nothing to stop and nobody to answer.
    if (!headingData_ || headingData_->headingStatus == HeadingStopped)
        return;
    if (headingData_->headingFilter) {
        // Without a kept callback this reading closes the watch on the page.
        returnHeadingInfo(*headingData_->headingFilter, false);
        headingData_->headingFilter.reset();
    }
    locationManager().stopUpdatingHeading();
    // One-shot requests still waiting are dropped unanswered.
    headingData_.reset();
}

bool ZVLocation::answerIfNoCompass(const std::string& callbackId)
{
    if (hasHeadingSupport())
        return false;
    answerCompassError(callbackId, CompassErrorNotSupported);
    return true;
}

void ZVLocation::startHeadingWithFilter(double degrees)
{
    auto& manager = locationManager();
    // The orientation is applied only where the manager offers it, never for orientation 0, and
    // only if the view controller supports it.
    if (manager.offersHeadingOrientation()) {
        int orientation = device().orientation();
        const auto& controller = viewController();
        if (orientation != 0 && controller && controller->supportsOrientation(orientation))
            manager.setHeadingOrientation(orientation);
    }
    manager.setHeadingFilter(degrees);
    manager.startUpdatingHeading();
    // Starting lasts until the first reading or a failure.
    ensureHeadingData().headingStatus = HeadingStarting;
}

Value ZVLocation::headingObject(const platform::HeadingReading& reading) const
{
    Value heading = Value::object();
    // Seconds to milliseconds: 1.5 becomes 1500.
    heading["timestamp"] = reading.timestamp * 1000.0;
    heading["magneticHeading"] = reading.magneticHeading;
    // The true heading needs the position, so it is only given while location updates run.
    if (locationStarted_ && reading.trueHeading)
        heading["trueHeading"] = *reading.trueHeading;
    else
        heading["trueHeading"] = nullptr;
    // Accuracy is null when the reading has none.
    if (reading.headingAccuracy)
        heading["headingAccuracy"] = *reading.headingAccuracy;
    else
        heading["headingAccuracy"] = nullptr;
    return heading;
}

void ZVLocation::returnHeadingInfo(std::string_view callbackId, bool keepCallback)
{
    if (!headingData_)
        return;
    // A failed compass answers with code 0 and no reading.
    if (headingData_->headingStatus == HeadingFailed) {
        answerCompassError(callbackId, CompassErrorFailed);
        return;
    }
    // Starting, Stopped or no reading yet: the callback gets nothing now.
    if (headingData_->headingStatus != HeadingRunning || !headingData_->headingInfo)
        return;
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok, headingObject(*headingData_->headingInfo));
    result.setKeepCallbackAsBool(keepCallback);
    writeJavascript(result.toSuccessCallbackString(callbackId));
}

void ZVLocation::answerCompassError(std::string_view callbackId, CompassErrorCode code)
{
    // The status is Ok, but the text built calls the error callback.
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok, ErrorObject{code});
    writeJavascript(result.toErrorCallbackString(callbackId));
}

void ZVLocation::didUpdateHeading(platform::LocationManager&, const platform::HeadingReading& heading)
{
    // Readings that arrive after `stopHeading` has dropped the state are ignored.
    if (!headingData_)
        return;
    auto& data = *headingData_;
    data.headingInfo = heading;
    if (data.headingStatus == HeadingStarting) {
        data.headingStatus = HeadingRunning;
        // The list is moved out and cleared before answering, so ids that wait for a later start
        // are not mixed with these.
        auto waiting = std::move(data.headingCallbacks);
        data.headingCallbacks.reset();
        for (const auto& callbackId : waiting.value_or(std::vector<std::string>{}))
            returnHeadingInfo(callbackId, false);
        // No repeat flag and no watch: the one-shot answers were all the compass was for.
        if (!data.headingRepeats && !data.headingFilter) {
            Value arguments = Value::array();
            Value options = absentValue();
            stopHeading(arguments, options);
            // `stopHeading` destroyed `headingData_`, so `data` must not be touched after this.
            return;
        }
    }
    // The watch gets every reading with its callback kept.
    if (data.headingFilter)
        returnHeadingInfo(*data.headingFilter, true);
    // This also leaves Failed: a reading after a failure puts the compass back into Running.
    data.headingStatus = HeadingRunning;
}

void ZVLocation::headingFailed()
{
    if (!headingData_)
        return;
    auto& data = *headingData_;
    // While Starting, every waiting one-shot gets code 0 and the list is emptied; otherwise only
    // the watch hears of it.
    if (data.headingStatus == HeadingStarting) {
        auto waiting = std::move(data.headingCallbacks);
        data.headingCallbacks.reset();
        for (const auto& callbackId : waiting.value_or(std::vector<std::string>{}))
            answerCompassError(callbackId, CompassErrorFailed);
    } else if (data.headingFilter) {
        answerCompassError(*data.headingFilter, CompassErrorFailed);
    }
    // From now on one-shot requests get code 0 at once, until a new reading or `stopHeading`.
    data.headingStatus = HeadingFailed;
}

}  // namespace zarvel
