/*
 * Finds the folders zarvel ships by trying fixed candidate places in turn, with the running
 * executable's own path read from the kernel.
 */
#include "cli/SharedFiles.h"

#include <vector>

namespace zarvel::cli {

namespace fs = std::filesystem;

std::optional<fs::path> zarvelExecutable()
{
    std::error_code error;
    // The /proc link gives the executable's real path; when it cannot be read, the
    // executable-relative candidate is skipped.
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return self;
}

std::optional<fs::path> sharedFolder(const std::string& name, const fs::path& inSourceTree)
{
    std::vector<fs::path> candidates;
    // Candidates are tried in push order, so an executable-relative folder wins over the source
    // tree and the configured prefix.
    if (auto self = zarvelExecutable())
        candidates.push_back(self->parent_path() / ZARVEL_SHARE_FROM_BINDIR / name);
    candidates.push_back(fs::path(ZARVEL_SOURCE_DIR) / inSourceTree);
    candidates.push_back(fs::path(ZARVEL_INSTALLED_SHARE_DIR) / name);
    for (const auto& candidate : candidates) {
        std::error_code error;
        // The error_code form turns a missing or unreadable path into "not a directory" rather
        // than an exception.
        if (fs::is_directory(candidate, error))
            return candidate.lexically_normal();
    }
    return std::nullopt;
}

}  // namespace zarvel::cli
