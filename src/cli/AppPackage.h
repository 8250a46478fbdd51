#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/PackageTexts.h"
#include "host/Bundle.h"

namespace zarvel::cli {

// Where a packaged app lives, relative to the prefix (/usr, or /app in a Flatpak).
std::filesystem::path packagedBundleFolder(const AppPackageInfo& app);

// What the packages say about the app, from its Info.plist: the names and ids, and the
// optional keys ZarvelSummary, ZarvelDescription, ZarvelLicense, ZarvelDeveloper,
// ZarvelMaintainer and CFBundleShortVersionString, with defaults where they are absent.
AppPackageInfo appPackageInfo(const Bundle& bundle);

// The icon's place in the hicolor theme, relative to the icons folder, named by the desktop
// id; nothing when the bundle has no usable icon.
std::optional<std::filesystem::path> packagedIconPath(const Bundle& bundle, const AppPackageInfo& app);

// Builds <outDir>/<package>_<version>_all.deb with dpkg-deb; answers its path, or nothing
// after saying why on stderr.
std::optional<std::filesystem::path> buildDebPackage(const Bundle& bundle, const AppPackageInfo& app,
                                                     const std::filesystem::path& outDir);

// Writes <outDir>/<desktop id>.json and the files it installs beside it; answers the
// manifest's path, or nothing after saying why on stderr.
std::optional<std::filesystem::path> writeFlatpakManifest(const Bundle& bundle, const AppPackageInfo& app,
                                                          const std::filesystem::path& outDir);

// Writes a whole file with the given permission bits (creating its folder); false on failure.
bool writePackageFile(const std::filesystem::path& path, const std::string& text, std::filesystem::perms mode);

}  // namespace zarvel::cli
