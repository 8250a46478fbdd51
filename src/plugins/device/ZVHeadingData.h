#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Location.h"

namespace zarvel {

enum HeadingStatus : unsigned {
    HeadingStopped = 0,
    HeadingStarting = 1,
    HeadingRunning = 2,
    HeadingFailed = 3,
};

// The values of `code` in a compass error answer.
enum CompassErrorCode : int {
    CompassErrorFailed = 0,         // the compass failed, now or before this request
    CompassErrorNotSupported = 20,  // the device has no compass
};

// The compass state of the location plugin, alive from the first compass request until the
// compass is stopped.
class ZVHeadingData {
public:
    HeadingStatus headingStatus = HeadingStopped;
    // Keep the compass running after the first reading even without a watch.
    bool headingRepeats = false;
    // The last reading.
    std::optional<platform::HeadingReading> headingInfo;
    // One-shot requests waiting for the first reading.
    std::optional<std::vector<std::string>> headingCallbacks;
    // The callback id of the one watch (an id, not a number, despite the name).
    std::optional<std::string> headingFilter;
};

}  // namespace zarvel
