#pragma once

#include "cli/PlatformEventKinds.h"

namespace zarvel::cli {

// The simulated device's sensor events:
//   battery       {"state": "unknown|unplugged|charging|full", "level": 0..100 or -1}
//                 either field may be left out to keep its reading; "level" is in percent,
//                 -1 for "not available"
//   reachability  {"status": "none|cellular|wifi"}    the route to the internet changes
//   acceleration  {"x": g, "y": g, "z": g}            one accelerometer sample, in g
//   dialog        {"button": n, "text": "..."}        presses button n (from 0) of the dialog on top
//                 (the last shown of those open); "text" is what a prompt's field then holds
void addDeviceEventKinds(SimEventPlayer& player, PlatformEventTargets& targets);

}  // namespace zarvel::cli
