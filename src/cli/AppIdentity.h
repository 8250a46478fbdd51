#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/Bundle.h"

namespace zarvel::cli {

// The demo bundle: relative to the running executable, in the source tree of a build, or
// under the installation prefix.
std::optional<std::filesystem::path> demoBundle();

// The name people see: CFBundleDisplayName, else CFBundleName, if the bundle has one.
std::optional<std::string> appDisplayName(const Bundle& bundle);

// icon.svg (preferred: it scales) or icon.png in the bundle's folder.
std::optional<std::filesystem::path> bundleIcon(const std::filesystem::path& bundle);

// A PNG file's width, from its header; nothing when the file is no PNG.
std::optional<int> pngWidth(const std::filesystem::path& path);

// The URL schemes of Info.plist's CFBundleURLTypes, as written (valid or not).
std::vector<std::string> bundleUrlSchemes(const Bundle& bundle);

// The application id of an app: "com.zarvel.app." followed by the app id made valid, and,
// with a data folder of its own, a mark of that folder, so that runs with different data
// are different apps.
std::string applicationIdFor(const std::string& appId, const std::optional<std::filesystem::path>& dataDir);

}  // namespace zarvel::cli
