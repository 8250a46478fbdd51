#pragma once

#include "cli/PlatformEventKinds.h"

namespace zarvel::cli {

// The simulated device's position and compass events:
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
void addLocationEventKinds(SimEventPlayer& player, PlatformEventTargets& targets);

}  // namespace zarvel::cli
