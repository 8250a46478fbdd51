#pragma once

#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace zarvel::platform {

// One device: the platform areas the system talks to, chosen once at start-up
// (the Linux services, or the simulated device). Each area is an interface of its own.
class Device {
public:
    virtual ~Device() = default;

    virtual Log& log() = 0;
    virtual NotificationCenter& notifications() = 0;
};

}  // namespace zarvel::platform
