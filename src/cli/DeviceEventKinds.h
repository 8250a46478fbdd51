#pragma once

#include "cli/PlatformEventKinds.h"

namespace zarvel::cli {

// The simulated device's sensor events:
//   battery       {"state": "unknown|unplugged|charging|full", "level": 0..100 or -1}
//                 either field may be left out to keep its reading; "level" is in percent,
//                 -1 for "not available"
//   reachability  {"status": "none|cellular|wifi"}    the route to the internet changes
//   acceleration  {"x": g, "y": g, "z": g}            one accelerometer sample, in g
void addDeviceEventKinds(SimEventPlayer& player, PlatformEventTargets& targets);

}  // namespace zarvel::cli
