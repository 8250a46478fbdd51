#pragma once

#include <optional>
#include <string>

#include "bridge/Value.h"

namespace zarvel {

// The interface idiom a tablet answers.
inline constexpr int kTabletIdiom = 1;

// Yes when the device told its idiom and it is the tablet's; no when it could not tell.
bool isIPad(std::optional<int> userInterfaceIdiom);

// The picture name to load for a base name: before system version 4.0 (compared number by
// number) the platform needs the full file name, "~ipad.png" on a tablet, ".png" otherwise;
// from 4.0 on it finds the variants itself and gets the base name bare.
std::string resolveImageResource(const std::string& baseName, const std::string& systemVersion, bool tablet);

// Compares dotted version texts number by number ("3.10" > "3.2"); missing parts count as 0.
int compareVersions(const std::string& a, const std::string& b);

// The launch picture for how the device is held.
struct LaunchPicture {
    std::string name;       // before resolution
    double rotation = 0;    // radians
    int orientation = 0;    // the device orientation the choice was made for
};

// A tablet picks "<base>-Portrait" or "<base>-Landscape" by the device orientation (the
// status bar's when the device lies flat or cannot tell), turned to match; anything else
// shows "Default" as it is.
LaunchPicture chooseLaunchPicture(bool tablet, int deviceOrientation, int statusBarOrientation,
                                  const std::optional<std::string>& launchImageFile);

// The spinner style "TopActivityIndicator" asks for: 0 large white, 1 white, 2 gray.
int spinnerStyle(const Value& settings);

// The warning for a launch picture the bundle does not have.
std::string missingPictureWarning(const std::string& name, int orientation, bool tablet);

}  // namespace zarvel
