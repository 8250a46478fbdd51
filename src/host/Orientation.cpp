/*
 * Maps the names listed under "UISupportedInterfaceOrientations" to interface orientation numbers,
 * and maps an orientation number to the angle the page is told.
 */
#include "host/Orientation.h"

#include <string_view>

namespace zarvel {

namespace {

int orientationOfName(std::string_view name)
{
    if (name == "UIInterfaceOrientationPortrait")
        return 1;
    if (name == "UIInterfaceOrientationPortraitUpsideDown")
        return 2;
    if (name == "UIInterfaceOrientationLandscapeLeft")
        return 4;
    if (name == "UIInterfaceOrientationLandscapeRight")
        return 3;
    return 0;
}

}  // namespace

std::vector<int> parseInterfaceOrientations(const Value& names)
{
    std::vector<int> orientations;
    if (names.is_array()) {
        for (const auto& name : names) {
            // A non-text element and an unknown name both read as 0 and are dropped, while
            // duplicates are kept: ["UIInterfaceOrientationLandscapeLeft", 7, "x"] gives [4].
            if (int orientation = name.is_string() ? orientationOfName(name.get<std::string>()) : 0)
                orientations.push_back(orientation);
        }
    }
    // A missing key, a non-array or a list with no known names all fall back to portrait, so
    // callers may take front().
    if (orientations.empty())
        orientations.push_back(1);
    return orientations;
}

int pageAngle(int orientation)
{
    switch (orientation) {
    case 4: return -90;
    case 3: return 90;
    case 2: return 180;
    default: return 0;
    }
}

}  // namespace zarvel
