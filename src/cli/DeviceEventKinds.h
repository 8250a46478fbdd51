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
//   camera-pick   {"file": "...", "orientation": 1..8}  the user takes or picks that picture (or
//                 movie) in the picker shown; a relative path is in the bundle's folder; the EXIF
//                 orientation, when given, stands instead of the picture's own
//   camera-cancel                                     the user cancels the picker shown
void addDeviceEventKinds(SimEventPlayer& player, PlatformEventTargets& targets);

}  // namespace zarvel::cli
