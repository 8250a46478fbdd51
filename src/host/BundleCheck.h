#pragma once

#include <string>
#include <vector>

#include "host/Bundle.h"

namespace zarvel {

// A fault of a bundle, named for the developer who has to fix it: the file, what is wrong
// and where.
struct BundleProblem {
    std::string text;
    // Running anyway would do harm: a broken Info.plist would give the app another id, and
    // so other folders for its data.
    bool stopsTheApp = false;
    // The app works despite it; only shipping it would carry the fault further.
    bool warning = false;
};

// What the bundle is checked for. Every use runs the same checks; they differ in what is a
// fault worth stopping for. Faults that the launch itself stumbles on are errors for all;
// the others (ids, URL schemes, plugin classes) only warn a developer who runs or installs
// the app, and stop a package, which would carry them to every user. The icon and the
// version matter to installed apps alone.
enum class BundleUse { Run, Install, Package };

// Looks at the files every app reads at launch (Info.plist, Zarvel.plist, Settings.plist and
// the start page), the app's id and URL schemes, the plugin classes its services map to,
// and, for an installed app, its icon and version. The host's launch still logs its own
// texts for the same faults.
std::vector<BundleProblem> checkBundle(const Bundle& bundle, const std::string& startPage,
                                       BundleUse use = BundleUse::Run);

// Whether the text is an app id as the desktop and the packages need it: two or more
// dot-separated elements of letters, digits, "_" and "-", none empty or starting with a
// digit, 255 characters at most.
bool isValidAppId(const std::string& id);

// Whether the text serves as the version of a package: it starts with a digit and holds
// only letters, digits and ". + ~ -" (a Debian upstream version, which AppStream reads too).
bool isValidPackageVersion(const std::string& version);

}  // namespace zarvel
