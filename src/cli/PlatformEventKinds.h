#pragma once

#include <functional>

#include "cli/SimEventPlayer.h"
#include "platform/ApplicationLifecycle.h"
#include "platform/sim/SimDevice.h"

namespace zarvel::cli {

// What the platform events act on. Filled in once the app has launched; the kinds are
// added before, so that a script is checked before the app starts.
struct PlatformEventTargets {
    platform::ApplicationLifecycle* lifecycle = nullptr;
    platform::sim::SimDevice* device = nullptr;
    // Quits as the user would.
    std::function<void()> quit;
};

// The application and device events:
//   focus-lost, focus-gained          the window loses / gets the focus
//   hidden, shown                     the window is minimised or hidden / shown again
//   terminate                         the user quits
//   open-url    {"url": "..."}        the app is opened with a URL
//   memory-warning                    the system is low on memory
//   orientation {"value": 0..6}       the device turns (device orientation numbers)
// the sensor events of DeviceEventKinds.h (battery, reachability, acceleration), and every
// kind a simulated area registered itself (platform/sim/SimEventKinds.h).
void addPlatformEventKinds(SimEventPlayer& player, PlatformEventTargets& targets);

}  // namespace zarvel::cli
