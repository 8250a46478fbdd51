#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zarvel::cli {

// A folder zarvel ships beside itself ("demo", "template", "pagelib"): first where it lies
// relative to the running executable, so that an installation moved to another prefix
// still finds its own files; then in the source tree of a build (inSourceTree, relative to
// it); last under the prefix the build was configured for.
std::optional<std::filesystem::path> sharedFolder(const std::string& name, const std::filesystem::path& inSourceTree);

// The running zarvel executable, absolute.
std::optional<std::filesystem::path> zarvelExecutable();

}  // namespace zarvel::cli
