/*
 * Helpers for the launch cover: recognising a tablet, comparing versions to choose how a picture
 * name is resolved, choosing the launch picture and its rotation, the spinner style, and the
 * warning for a missing picture.
 */
#include "host/SplashScreen.h"

#include <cstdlib>
#include <vector>

#include "bridge/Format.h"
#include "platform/SplashView.h"

namespace zarvel {

namespace {

constexpr double kHalfTurn = 3.1415927;
constexpr double kQuarterTurn = 1.5707964;

std::vector<long> versionNumbers(const std::string& version)
{
    std::vector<long> numbers;
    const char* cursor = version.c_str();
    while (*cursor) {
        char* end = nullptr;
        // strtol reads the leading digits of each part, and the rest of the part up to the next
        // dot is skipped. "4.0b2" gives [4, 0], "abc" gives [0], and "" gives [].
        numbers.push_back(std::strtol(cursor, &end, 10));
        cursor = end;
        while (*cursor && *cursor != '.')
            ++cursor;
        if (*cursor == '.')
            ++cursor;
    }
    return numbers;
}

}  // namespace

bool isIPad(std::optional<int> userInterfaceIdiom)
{
    return userInterfaceIdiom && *userInterfaceIdiom == kTabletIdiom;
}

int compareVersions(const std::string& a, const std::string& b)
{
    auto left = versionNumbers(a);
    auto right = versionNumbers(b);
    // Missing parts count as 0, so "4" and "4.0.0" compare equal.
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        long l = i < left.size() ? left[i] : 0;
        long r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

std::string resolveImageResource(const std::string& baseName, const std::string& systemVersion, bool tablet)
{
    // On system "3.2" a tablet gets "Default~ipad.png" and a phone gets "Default.png"; from "4.0"
    // on the name is returned bare.
    if (compareVersions(systemVersion, "4.0") >= 0)
        return baseName;
    return formatText(tablet ? "%@~ipad.png" : "%@.png", {baseName});
}

LaunchPicture chooseLaunchPicture(bool tablet, int deviceOrientation, int statusBarOrientation,
                                  const std::optional<std::string>& launchImageFile)
{
    int orientation = deviceOrientation;
    // A phone always shows "Default" unturned and records the device orientation as given, even
    // when it lies outside 1 to 4.
    if (!tablet)
        return {"Default", 0, orientation};
    // A tablet lying flat or unable to tell its orientation (outside 1 to 4) uses the status bar
    // orientation instead.
    if (orientation < 1 || orientation > 4)
        orientation = statusBarOrientation;
    std::string base = launchImageFile.value_or("Default");
    std::string portrait = formatText("%@-Portrait", {base});
    std::string landscape = formatText("%@-Landscape", {base});
    // With the base "Launch", 4 gives "Launch-Landscape" turned by minus a quarter turn, 3 gives
    // it turned by plus a quarter turn, and 2 gives "Launch-Portrait" turned half round.
    switch (orientation) {
    case 2:
        return {portrait, kHalfTurn, orientation};
    case 4:
        return {landscape, -kQuarterTurn, orientation};
    case 3:
        return {landscape, kQuarterTurn, orientation};
    // Portrait (1) and any status bar value outside 2 to 4 show the portrait picture unturned.
    default:
        return {portrait, 0, orientation};
    }
}

int spinnerStyle(const Value& settings)
{
    // A missing key, a value that is not a text, or an unknown text all give gray.
    auto entry = settings.is_object() ? settings.find("TopActivityIndicator") : settings.end();
    if (!settings.is_object() || entry == settings.end() || !entry->is_string())
        return platform::SplashView::kGray;
    const auto& text = entry->get_ref<const std::string&>();
    if (text == "whiteLarge")
        return platform::SplashView::kWhiteLarge;
    if (text == "white")
        return platform::SplashView::kWhite;
    return platform::SplashView::kGray;
}

std::string missingPictureWarning(const std::string& name, int orientation, bool tablet)
{
    return formatText("WARNING: Splash-screen image '%@' was not found. Orientation: %d, iPad: %d",
                      {name, std::to_string(orientation), tablet ? "1" : "0"});
}

}  // namespace zarvel
