#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/Bundle.h"

namespace zarvel::cli {

// The demo bundle: beside an installed executable, in the source tree of a build, or under
// the installation prefix.
std::optional<std::filesystem::path> demoBundle();

// The name people see: CFBundleDisplayName, else CFBundleName, if the bundle has one.
std::optional<std::string> appDisplayName(const Bundle& bundle);

// The application id of an app: "com.zarvel.app." followed by the app id made valid, and,
// with a data folder of its own, a mark of that folder, so that runs with different data
// are different apps.
std::string applicationIdFor(const std::string& appId, const std::optional<std::filesystem::path>& dataDir);

}  // namespace zarvel::cli
