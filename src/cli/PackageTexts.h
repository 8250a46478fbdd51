#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvel::cli {

// What a package says about one app, read from its bundle's Info.plist. Every text here
// comes from outside and is escaped by each format that carries it.
struct AppPackageInfo {
    std::string appId;        // the bundle's app id: its folder under /usr/share/zarvel/apps
    std::string desktopId;    // the app's name for the desktop: .desktop file, icon, metainfo
    std::string packageName;  // the Debian package's name
    std::string name;
    std::string summary;
    std::string description;  // paragraphs, separated by blank lines
    std::string version;
    std::string maintainer;
    std::optional<std::string> license;  // SPDX expression
    std::optional<std::string> developer;
    std::vector<std::string> urlSchemes;
    bool hasIcon = false;
};

// The Debian package of an app: "zarvel-app-" and the app id in the characters package
// names allow, so that no bundle can name (and replace) a package of the system.
std::string debianPackageName(const std::string& appId);

// One line of text: line breaks, tabs and other control characters become spaces, invalid
// UTF-8 becomes U+FFFD, and runs of spaces shrink to one.
std::string singleLine(std::string_view text);

// Text as XML character data or attribute value.
std::string xmlText(std::string_view text);

// The paragraphs of a description (split at blank lines), each on one line.
std::vector<std::string> paragraphs(std::string_view text);

// DEBIAN/control of the app's package: it depends on the zarvel package of at least the
// version that built it. installedKiB is the size of its files.
std::string controlFile(const AppPackageInfo& app, std::string_view zarvelVersion, std::uintmax_t installedKiB);

// The AppStream metainfo of the app (desktop-application), for software centres.
std::string metainfoFile(const AppPackageInfo& app);

// /usr/bin/<package>: starts the bundle with the installed zarvel, passing its arguments on.
std::string launcherScript(std::string_view zarvel, std::string_view bundleFolder);

}  // namespace zarvel::cli
